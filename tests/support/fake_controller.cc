/*
 * Runs an HTTP server on a loopback port in a thread of its own and answers from a list of
 * single-use stubs. The test adds stubs with expect; the handler, on a server thread, records each
 * request and takes the first unused stub with the same method and target, or answers 500 and
 * notes the request as unexpected. Both sides share the stubs and the logs under mu_. The
 * destructor stops the server before verify turns whatever is left over into test failures.
 */
#include "support/fake_controller.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <strings.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace klumo::testing {

namespace {

bool sameName(const std::string& a, const std::string& b) {
  // The lengths are compared first, so a.size() is a valid bound for both strings: "X-Id" equals
  // "x-id" but not "x-id2".
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Headers the server library adds to a request for its handlers; they were
// not sent by the client.
bool addedByServer(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
         name == "LOCAL_PORT";
}

}  // namespace

std::string ReceivedRequest::header(const std::string& name) const {
  for (const auto& [k, v] : headers) {
    if (sameName(k, name)) return v;
  }
  return "";
}

bool ReceivedRequest::hasHeader(const std::string& name) const {
  for (const auto& h : headers) {
    if (sameName(h.first, name)) return true;
  }
  return false;
}

std::string ReceivedRequest::target() const { return query.empty() ? path : path + "?" + query; }

FakeController::Stub& FakeController::Stub::reply(int status, std::string body) {
  status_ = status;
  body_ = std::move(body);
  return *this;
}

FakeController::Stub& FakeController::Stub::header(std::string name, std::string value) {
  headers_.emplace_back(std::move(name), std::move(value));
  return *this;
}

FakeController::Stub& FakeController::Stub::chunked() {
  chunked_ = true;
  return *this;
}

struct FakeController::Server {
  httplib::Server http;
  std::thread thread;
};

FakeController::FakeController() : server_(std::make_unique<Server>()) {
  auto handle = [this](const httplib::Request& req, httplib::Response& res) {
    ReceivedRequest got;
    got.method = req.method;
    // Splits the raw target instead of using the library's decoded path, so "/a%2Fb?x=1" gives the
    // path "/a%2Fb" and the query "x=1". Without a "?" q is npos and the path is the whole target.
    auto q = req.target.find('?');
    got.path = req.target.substr(0, q);
    if (q != std::string::npos) got.query = req.target.substr(q + 1);
    for (const auto& [k, v] : req.headers) {
      if (!addedByServer(k)) got.headers.emplace_back(k, v);
    }
    got.body = req.body;

    // Held to the end of the handler, so that finding a stub and marking it used is one step; two
    // equal requests arriving together cannot take the same stub.
    std::lock_guard<std::mutex> lock(mu_);
    received_.push_back(got);
    Stub* stub = nullptr;
    for (auto& s : stubs_) {
      if (!s->used_ && s->method_ == got.method && s->target_ == req.target) {
        stub = s.get();
        break;
      }
    }
    if (stub == nullptr) {
      unexpected_.push_back(got.method + " " + req.target);
      res.status = 500;
      res.set_content(R"({"error":"UnexpectedRequest","desc":"no stub for this request"})",
                      "application/json");
      return;
    }
    stub->used_ = true;
    res.status = stub->status_;
    std::string contentType = "application/json";
    for (const auto& [k, v] : stub->headers_) {
      if (sameName(k, "Content-Type")) {
        contentType = v;
      } else {
        res.set_header(k.c_str(), v);
      }
    }
    if (stub->chunked_) {
      // A copy, because the provider runs after the handler has returned and released the lock,
      // when verify may already have deleted the stub.
      std::string body = stub->body_;
      res.set_chunked_content_provider(contentType, [body](size_t offset, httplib::DataSink& sink) {
        // The first call, at offset 0, sends the whole body and the next one finds the offset at
        // the end and finishes. An empty body finishes on the first call.
        if (offset < body.size()) {
          sink.write(body.data() + offset, body.size() - offset);
        } else {
          sink.done();
        }
        return true;
      });
    } else {
      res.set_content(stub->body_, contentType);
    }
  };
  // Every path, also one whose decoded form holds a line break (which "."
  // would not match).
  const char* any = R"([\s\S]*)";
  auto& http = server_->http;
  // One request per connection: a kept-alive connection would hold the
  // server's worker (and so the destructor) for its whole idle time.
  http.set_keep_alive_max_count(1);
  http.Get(any, handle);
  http.Post(any, handle);
  http.Put(any, handle);
  http.Patch(any, handle);
  http.Delete(any, handle);
  http.Options(any, handle);
  // Binding here rather than in the thread gives port_ its value before the constructor returns,
  // so url() works at once and needs no lock.
  port_ = http.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) {
    ADD_FAILURE() << "fake controller: cannot listen on a loopback port";
    return;
  }
  server_->thread = std::thread([this] { server_->http.listen_after_bind(); });
  // The socket already listens; waiting for the accept loop keeps stop()
  // from racing with its start.
  for (int i = 0; i < 2000 && !server_->http.is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

FakeController::~FakeController() {
  // Once the server has stopped and its thread is joined, no handler can add to the lists that
  // verify reads. The thread is not joinable when binding failed, since none was started.
  server_->http.stop();
  if (server_->thread.joinable()) server_->thread.join();
  verify();
}

std::string FakeController::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

FakeController::Stub& FakeController::expect(std::string method, std::string target) {
  std::lock_guard<std::mutex> lock(mu_);
  // Each stub has its own allocation, so the returned reference stays valid while stubs_ grows,
  // until verify clears the list. The caller fills the stub in after the lock is released, so
  // reply and the other setters must be done before the client sends the request.
  auto stub = std::make_unique<Stub>();
  stub->method_ = std::move(method);
  stub->target_ = std::move(target);
  stubs_.push_back(std::move(stub));
  return *stubs_.back();
}

std::vector<ReceivedRequest> FakeController::received() const {
  std::lock_guard<std::mutex> lock(mu_);
  return received_;
}

std::string FakeController::writeHostsConfig(const std::string& dir) const {
  std::string path = dir + "/hosts-config.json";
  // The temporary stream closes at the end of this statement, so the file is complete when its
  // path is returned.
  std::ofstream(path) << R"({"lumo-controller":")" << url() << R"("})";
  return path;
}

void FakeController::verify() {
  std::lock_guard<std::mutex> lock(mu_);
  for (const auto& u : unexpected_) ADD_FAILURE() << "fake controller: unexpected request " << u;
  unexpected_.clear();
  for (auto& s : stubs_) {
    if (!s->used_)
      ADD_FAILURE() << "fake controller: stub not used: " << s->method_ << " " << s->target_;
  }
  stubs_.clear();
}

}  // namespace klumo::testing
