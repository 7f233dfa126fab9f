// The platform's catalog and images: regions, flavors, the user's images in
// the registry, and registry tokens for push and pull.
#pragma once

#include "lumod/model/call.h"

namespace lumod::model {

Answer listRegions(Call& c);  // GET /regions
Answer listFlavors(Call& c);  // GET /flavors
Answer listImages(Call& c);   // GET /images
// GET /images/token?image_name=NAME[:TAG]&scope=push|pull. The image name
// is the registry address, the caller's namespace and NAME[:TAG]; the token
// is the registry password of the push and pull users.
Answer getImageToken(Call& c);

}  // namespace lumod::model
