// Members of the evon, catalog and image records.
#include "api/record_json.h"

namespace klumo::api {
namespace {

// One member list serves each kind of visitor V, so a name changed here changes in reading and
// writing alike. The order of the calls is the order in which members are written.
template <class V>
void fields(V& v, Like<EvonArgs, V>& r) {
  v.field("name", r.Name).field("mode", r.Mode).omitEmpty("desc", r.Desc);
}

// Unlike in EvonArgs, desc is written here even when it is empty.
template <class V>
void fields(V& v, Like<EvonInfo, V>& r) {
  v.field("desc", r.Desc).field("mode", r.Mode).field("name", r.Name);
}

template <class V>
void fields(V& v, Like<EvonChangeDescArgs, V>& r) {
  v.omitEmpty("desc", r.Desc);
}

template <class V>
void fields(V& v, Like<Region, V>& r) {
  v.field("name", r.Name).omitEmpty("desc", r.Desc);
}

// The key for Mem is memory. Only gpu is left out when empty; the other members are always
// written.
template <class V>
void fields(V& v, Like<Flavor, V>& r) {
  v.field("name", r.Name)
      .field("cpu", r.Cpu)
      .field("memory", r.Mem)
      .field("disk", r.Disk)
      .omitEmpty("gpu", r.Gpu);
}

template <class V>
void fields(V& v, Like<Image, V>& r) {
  v.field("name", r.Name).field("tag", r.Tag).field("ctime", r.Ctime);
}

// This order is also the order of the query that GetImageToken sends, so moving a member changes
// the URL.
template <class V>
void fields(V& v, Like<ImageTokenArgs, V>& r) {
  v.field("image_name", r.ImageName).field("scope", r.Scope);
}

template <class V>
void fields(V& v, Like<ImageToken, V>& r) {
  v.field("image_name", r.ImageName)
      .field("registry_address", r.RegistryAddress)
      .field("token", r.Token);
}

}  // namespace

// These have to follow the fields overloads in this same source, because the unnamed namespace
// hides those from every other one.
KLUMO_API_DEFINE_CODEC(EvonArgs)
KLUMO_API_DEFINE_CODEC(EvonInfo)
KLUMO_API_DEFINE_CODEC(EvonChangeDescArgs)
KLUMO_API_DEFINE_CODEC(Region)
KLUMO_API_DEFINE_CODEC(Flavor)
KLUMO_API_DEFINE_CODEC(Image)
KLUMO_API_DEFINE_CODEC(ImageTokenArgs)
KLUMO_API_DEFINE_CODEC(ImageToken)

KLUMO_API_DEFINE_QUERY(ImageTokenArgs)

}  // namespace klumo::api
