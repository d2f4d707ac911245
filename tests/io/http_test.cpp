// HTTP GET against a real server on 127.0.0.1, and file:// URLs.
#include "engine/http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "../common/test_env.h"

namespace nz::test {
namespace {

using Clock = std::chrono::steady_clock;

// A cpp-httplib server on a free port of 127.0.0.1, listening on its own thread.
class LocalServer {
 public:
  // Public so a test can add its routes directly, which the tests here do before calling Start.
  httplib::Server server;
  int port = 0;
  // Returns only once the listen loop is running, so a request made straight afterwards finds the
  // server up, and so does the stop in the destructor.
  void Start() {
    // The system picks the port, so Url gives a usable address only after this line has run.
    port = server.bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LocalServer() {
    // stop makes listen_after_bind return, which lets the join finish. Without the join,
    // destroying a thread that is still joinable would terminate the process. If Start was never
    // called, there is no thread to join.
    server.stop();
    if (_thread.joinable()) _thread.join();
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }

 private:
  std::thread _thread;
};

// A socket that listens and never answers: the handshake completes in the kernel, then silence.
class SilentListener {
 public:
  explicit SilentListener(int backlog = 8) {
    _fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and bind takes whichever one is free; getsockname then reads back
    // which one that was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(_fd, backlog);
    socklen_t len = sizeof a;
    ::getsockname(_fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~SilentListener() {
    for (int c : _clients) ::close(c);
    ::close(_fd);
  }
  // Fills the accept queue so that further connection attempts get no answer at all.
  void FillQueue(int n) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    // The results of connect are ignored: a non-blocking attempt normally reports that it is still
    // in progress. The pause after the loop gives the kernel time to finish the handshakes it will
    // accept.
    for (int i = 0; i < n; ++i) {
      // Non-blocking, because once the queue is full a blocking connect would hang here, waiting
      // for the very answer that this method is meant to prevent.
      int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
      // Kept open until the destructor, so the queue stays full for the whole test.
      _clients.push_back(c);
    }
    ::usleep(100 * 1000);
  }
  int port = 0;
  int Fd() const { return _fd; }

 private:
  int _fd = -1;
  std::vector<int> _clients;
};

// A port nothing listens on.
int ClosedPort() {
  // Binding first yields a number that the kernel had free, in place of a fixed one that some
  // other program might be using.
  SilentListener l;
  return l.port;  // closed again when l goes
}

// What a callback received. The flag tells a delivered failure from a callback that never ran,
// since a default HttpResult alone could not; only the first test records the real thread.
struct Result {
  bool done = false;
  HttpResult r;
  std::thread::id thread;
};

// Polls as the frame loop would until every request has been delivered (or the time is up).
void Pump(HttpClient& http, double seconds = 10) {
  // Running out of time is not reported here: the loop just ends with requests still pending, so
  // callers check their own done flag.
  auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (http.Pending() > 0 && Clock::now() < end) {
    // Callbacks run inside this call, on the test's own thread, so the results they write need no
    // lock.
    http.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

HttpResult GetOne(HttpClient& http, const std::string& url, double seconds = 10) {
  Result res;
  http.Get(url, [&](const HttpResult& r) {
    res.done = true;
    res.r = r;
  });
  Pump(http, seconds);
  // Not fatal: when nothing arrived in time, the failure names the URL and the caller goes on with
  // a default result.
  EXPECT_TRUE(res.done) << url;
  return res.r;
}

TEST(Http, OkAndNotFoundBothDeliverTheirBodies) {
  LocalServer s;
  s.server.Get("/content.json", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"data": []})", "application/json");
  });
  s.server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("no such object", "text/plain");
  });
  s.Start();
  std::vector<HttpResult> observed;
  HttpSettings settings;
  // The observer is set on the client and sees the result of each request, next to the callback
  // given to Get. The two requests below run one after the other, so observed[0] is the 200 and
  // observed[1] the 404.
  settings.onResult = [&](const HttpResult& r) { observed.push_back(r); };
  HttpClient http(settings);

  Result res;
  http.Get(s.Url("/content.json"), [&](const HttpResult& r) {
    res = {true, r, std::this_thread::get_id()};
  });
  // Delivery waits for Poll even if the answer is already there, so a caller can finish its own
  // setup after Get returns.
  EXPECT_FALSE(res.done) << "never inside Get";
  EXPECT_EQ(http.Pending(), 1u);
  Pump(http);
  ASSERT_TRUE(res.done);
  EXPECT_EQ(res.thread, std::this_thread::get_id()) << "delivered on the polling thread";
  EXPECT_TRUE(res.r.transportOk);
  EXPECT_EQ(res.r.status, 200);
  EXPECT_EQ(res.r.body, R"({"data": []})");
  EXPECT_EQ(res.r.error, "");
  EXPECT_EQ(res.r.url, s.Url("/content.json"));

  HttpResult nf = GetOne(http, s.Url("/missing"));
  EXPECT_TRUE(nf.transportOk) << "an HTTP status is not a transport failure";
  EXPECT_EQ(nf.status, 404);
  EXPECT_EQ(nf.body, "no such object");
  ASSERT_EQ(observed.size(), 2u);
  EXPECT_EQ(observed[1].status, 404);
}

TEST(Http, NoHttpAnswerIsATransportFailure) {
  HttpClient http;
  for (const std::string& url :
       {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x", std::string("ftp://127.0.0.1/x"),
        std::string("http://"), std::string("")}) {
    SCOPED_TRACE(url);
    // Even a URL that cannot be fetched at all has to report through the callback like a refused
    // connection, with status 0 and some error text, so callers need only one failure path.
    HttpResult r = GetOne(http, url);
    EXPECT_FALSE(r.transportOk);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.error, "");
    EXPECT_EQ(r.body, "");
  }
}

TEST(Http, AStalledServerIsCutByTheLowSpeedLimit) {
  SilentListener silent;
  HttpSettings settings;
  // Fewer than 100 bytes a second for one second ends the transfer; the silent socket sends none.
  settings.lowSpeedBytes = 100;
  settings.lowSpeedSeconds = 1;
  HttpClient http(settings);
  auto t0 = Clock::now();
  // The 15 s of pumping is well above the 5 s allowed below, so a late cut still delivers its
  // result and fails on the time taken.
  HttpResult r = GetOne(http, "http://127.0.0.1:" + std::to_string(silent.port) + "/", 15);
  double took = std::chrono::duration<double>(Clock::now() - t0).count();
  EXPECT_FALSE(r.transportOk);
  EXPECT_NE(r.error, "");
  EXPECT_LT(took, 5) << r.error;
}

// Answers every connection with a long announced body and sends it 150 bytes every 100 ms:
// fast enough for any stall limit, never done in time.
class DripServer {
 public:
  // Declared before the threads, so the socket is listening before the accept loop polls it, and
  // it is closed only after the destructor body has joined them all.
  SilentListener socket;
  DripServer() {
    _thread = std::thread([this] {
      while (!_stop) {
        // Polling for 50 ms at a time lets the loop notice _stop; a plain blocking accept could
        // keep the destructor's join waiting for good.
        pollfd p{socket.Fd(), POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        int c = ::accept(socket.Fd(), nullptr, nullptr);
        if (c < 0) continue;
        // Only the accept thread adds to this list, and the destructor reads it after joining that
        // thread, so it needs no lock.
        _clients.emplace_back([this, c] {
          char buf[4096];
          (void)::recv(c, buf, sizeof buf, 0);
          // At most 300 chunks of 150 bytes follow, 45,000 of the 1,000,000 announced, spread over
          // about 30 s, so the body can never be complete.
          const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n";
          bool ok = ::send(c, head.data(), head.size(), MSG_NOSIGNAL) > 0;
          const std::string chunk(150, 'x');
          for (int i = 0; ok && !_stop && i < 300; ++i) {
            // The client hangs up when its limit strikes. MSG_NOSIGNAL turns the next send into an
            // error that ends the loop, where SIGPIPE would kill the whole test program.
            ok = ::send(c, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
          }
          ::close(c);
        });
      }
    });
  }
  ~DripServer() {
    // The order matters: the accept thread is joined first so that no new sender can be added
    // while the list is walked. A sender in its loop sees the flag after its 100 ms sleep.
    _stop = true;
    _thread.join();
    for (auto& t : _clients) t.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(socket.port) + "/"; }

 private:
  std::atomic<bool> _stop{false};
  std::thread _thread;
  std::vector<std::thread> _clients;
};

TEST(Http, ADrippingServerIsCutByTheOverallLimit) {
  DripServer drip;
  HttpSettings settings;
  settings.lowSpeedBytes = 1024;  // 1.5 KB/s passes it
  settings.lowSpeedSeconds = 1;
  // Applies when Get is given no limit of its own; the second case passes 700 ms, which must win
  // over this value.
  settings.totalTimeoutMs = 1500;
  HttpClient http(settings);
  struct Case {
    const char* name;
    long limitMs;  // -1: the client's own
    double atMost;
  } cases[] = {{"settings", -1, 4.0}, {"per request", 700, 3.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result res;
    auto t0 = Clock::now();
    auto done = [&](const HttpResult& r) {
      res.done = true;
      res.r = r;
    };
    if (c.limitMs < 0) {
      http.Get(drip.Url(), done);
    } else {
      http.Get(drip.Url(), done, c.limitMs);
    }
    Pump(http, 25);
    double took = std::chrono::duration<double>(Clock::now() - t0).count();
    ASSERT_TRUE(res.done);
    EXPECT_FALSE(res.r.transportOk);
    EXPECT_NE(res.r.error.find("timed out"), std::string::npos) << res.r.error;
    EXPECT_LT(took, c.atMost) << res.r.error;
    // The lower bounds are 1.45 s and 0.65 s, with 50 ms of slack for timer rounding. In the first
    // case this also rules out a cut by the one-second stall limit.
    EXPECT_GT(took, (c.limitMs < 0 ? 1500 : c.limitMs) / 1000.0 - 0.05) << res.r.error;
  }
}

TEST(Http, AConnectionNobodyAnswersIsCutByTheConnectTimeout) {
  // With its accept queue full, the listener drops new connection attempts unanswered.
  SilentListener silent(0);
  // Linux still queues one finished connection with a backlog of 0, so four attempts are more than
  // enough to fill it before the client tries.
  silent.FillQueue(4);
  HttpSettings settings;
  settings.connectTimeoutMs = 300;
  settings.lowSpeedSeconds = 0;  // only the connect timeout can end it
  HttpClient http(settings);
  auto t0 = Clock::now();
  HttpResult r = GetOne(http, "http://127.0.0.1:" + std::to_string(silent.port) + "/", 15);
  double took = std::chrono::duration<double>(Clock::now() - t0).count();
  EXPECT_FALSE(r.transportOk);
  // Ten times the 300 ms limit, to leave room for a busy machine, yet far below the 15 s of
  // pumping.
  EXPECT_LT(took, 3) << r.error;
}

TEST(Http, BodiesOverTheLimitAreRefused) {
  LocalServer s;
  const std::string big(5000, 'x');
  s.server.Get("/announced", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(big, "text/plain");
  });
  // No length announced: the bytes are counted as they arrive.
  s.server.Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
      // Ten writes of 1000 bytes: the fifth takes the count to 5000, past the limit of 4000.
      for (int i = 0; i < 10; ++i) sink.write(big.data(), 1000);
      sink.done();
      return true;
    });
  });
  s.server.Get("/fits", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(big.substr(0, 4000), "text/plain");
  });
  s.Start();
  HttpSettings settings;
  // The limit is inclusive: 5000 bytes are refused, while the reply of exactly 4000 from /fits is
  // delivered whole.
  settings.maxBodyBytes = 4000;
  HttpClient http(settings);
  for (const char* path : {"/announced", "/chunked"}) {
    SCOPED_TRACE(path);
    HttpResult r = GetOne(http, s.Url(path));
    EXPECT_FALSE(r.transportOk);
    EXPECT_EQ(r.error, "body too large");
    // Whatever had arrived before the limit was passed is thrown away, so no caller can mistake a
    // cut body for a full one.
    EXPECT_EQ(r.body, "");
  }
  HttpResult ok = GetOne(http, s.Url("/fits"));
  EXPECT_TRUE(ok.transportOk);
  EXPECT_EQ(ok.body.size(), 4000u);
}

TEST(Http, OverlappingRequestsBothComplete) {
  LocalServer s;
  std::mutex mu;
  std::condition_variable cv;
  int arrived = 0;
  bool together = false;
  // Each answer waits until both requests are at the server: they must be in flight at once.
  auto handler = [&](const httplib::Request& req, httplib::Response& res) {
    std::unique_lock<std::mutex> lock(mu);
    ++arrived;
    cv.notify_all();
    // Waiting releases the mutex, which lets the other handler in to raise the count and wake this
    // one. The 5 s limit keeps a handler from blocking for good if no second request comes.
    if (cv.wait_for(lock, std::chrono::seconds(5), [&] { return arrived >= 2; })) together = true;
    res.set_content(req.path == "/a" ? "first" : "second", "text/plain");
  };
  s.server.Get("/a", handler);
  s.server.Get("/b", handler);
  s.Start();
  HttpClient http;
  Result a, b;
  http.Get(s.Url("/a"), [&](const HttpResult& r) { a = {true, r, {}}; });
  http.Get(s.Url("/b"), [&](const HttpResult& r) { b = {true, r, {}}; });
  Pump(http, 10);
  ASSERT_TRUE(a.done && b.done);
  EXPECT_TRUE(together);
  EXPECT_EQ(a.r.body, "first");
  EXPECT_EQ(b.r.body, "second");
}

TEST(Http, CancelledAndAbandonedRequestsNeverCallBack) {
  SilentListener silent;
  std::string url = "http://127.0.0.1:" + std::to_string(silent.port) + "/";
  // Lives outside the block so that it can be checked after the client's destructor has run.
  bool called = false;
  auto t0 = Clock::now();
  {
    HttpClient http;
    HttpRequestId id = http.Get(url, [&](const HttpResult&) { called = true; });
    http.Cancel(id);
    // Cancel takes effect at once, with no Poll needed in between.
    EXPECT_EQ(http.Pending(), 0u);
    // The client goes with a transfer still hanging: no callback, and no waiting for it.
    http.Get(url, [&](const HttpResult&) { called = true; });
    // Gives the second transfer time to get under way, so the client is destroyed with a
    // connection really open.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    http.Poll();
  }
  // The clock is read after the block closes, so the time includes the client's destructor.
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 2);
  EXPECT_FALSE(called);
}

TEST(Http, FileUrls) {
  TempDir dir;
  std::string found = dir.Write("content/nazotoki.json", R"({"status": {}})");
  dir.Write("content/with space.json", "spaced");
  std::string locked = dir.Write("locked.json", "secret");
  ::chmod(locked.c_str(), 0);
  bool root = ::geteuid() == 0;  // root reads it anyway
  HttpClient http;

  HttpResult ok = GetOne(http, "file://" + found);
  EXPECT_TRUE(ok.transportOk);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, R"({"status": {}})");
  // The / binds tighter than +, so the directory's own operator builds the full path first and the
  // host is then put in front. The %20 has to be decoded to find the file with a space in its
  // name.
  EXPECT_EQ(GetOne(http, "file://localhost" + dir / "content/with%20space.json").body, "spaced");

  HttpResult missing = GetOne(http, "file://" + dir / "content/none.json");
  EXPECT_TRUE(missing.transportOk) << "like a server without that object";
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "");

  // A folder exists but has no body to give, so it counts as a transport failure and not as a 404.
  HttpResult folder = GetOne(http, "file://" + dir / "content");
  EXPECT_FALSE(folder.transportOk);
  EXPECT_NE(folder.error, "");
  if (!root) {
    HttpResult unreadable = GetOne(http, "file://" + locked);
    EXPECT_FALSE(unreadable.transportOk);
    EXPECT_NE(unreadable.error.find("cannot open file"), std::string::npos);
  }
  // A pipe with no writer would block an ordinary open for good (and the game's quit with it).
  std::string fifo = dir / "pipe.json";
  // Fatal, because without the pipe the request would just get the 404 of an absent file and the
  // checks below would mislead.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto t0 = Clock::now();
  HttpResult pipe = GetOne(http, "file://" + fifo, 5);
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 2.0);
  EXPECT_FALSE(pipe.transportOk);
  EXPECT_EQ(pipe.error, "not a regular file");
  // This device never reaches an end, so it must be refused by its type before any reading; the
  // error text shows that the body limit was not what stopped it.
  HttpResult device = GetOne(http, "file:///dev/zero", 5);
  EXPECT_FALSE(device.transportOk);
  EXPECT_EQ(device.error, "not a regular file");
  // The path is one that was read successfully above, so only the host name can cause the refusal.
  HttpResult otherHost = GetOne(http, "file://elsewhere" + found);
  EXPECT_FALSE(otherHost.transportOk) << "only this machine's files";

  HttpSettings noFiles;
  noFiles.allowFileUrls = false;
  HttpClient strict(noFiles);
  EXPECT_FALSE(GetOne(strict, "file://" + found).transportOk);
  HttpSettings small;
  // The file holds 14 bytes, so the limit covers local files as well as server replies.
  small.maxBodyBytes = 4;
  HttpClient tiny(small);
  EXPECT_EQ(GetOne(tiny, "file://" + found).error, "body too large");
}

TEST(Http, ARedirectToAFileIsRefused) {
  TempDir dir;
  std::string secret = dir.Write("secret.txt", "do not serve");
  LocalServer s;
  s.server.Get("/to-file", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("file://" + secret);
  });
  s.server.Get("/to-web", [&](const httplib::Request&, httplib::Response& res) {
    // The address is built when the request arrives, by which time Start has set the port.
    res.set_redirect(s.Url("/landing"));
  });
  s.server.Get("/landing", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("landed", "text/plain");
  });
  s.Start();
  HttpClient http;
  HttpResult r = GetOne(http, s.Url("/to-file"));
  EXPECT_FALSE(r.transportOk);
  // Checked apart from the failure flag, so a refusal that still carried the file's text would be
  // caught.
  EXPECT_EQ(r.body.find("do not serve"), std::string::npos);
  // Shows that ordinary redirects are followed, so the refusal above is about the file scheme and
  // not about redirects as such.
  HttpResult web = GetOne(http, s.Url("/to-web"));
  EXPECT_TRUE(web.transportOk);
  EXPECT_EQ(web.body, "landed");
}

TEST(Http, WaitAllDeliversEverything) {
  TempDir dir;
  std::string f = dir.Write("a.txt", "A");
  HttpClient http;
  int n = 0;
  for (int i = 0; i < 5; ++i)
    http.Get("file://" + f, [&](const HttpResult& r) { n += r.body == "A"; });
  // Stands in for the polling loop: the callbacks have all run by the time it returns, and each
  // adds 1 only if the body is right.
  http.WaitAll();
  EXPECT_EQ(n, 5);
  EXPECT_EQ(http.Pending(), 0u);
}

}  // namespace
}  // namespace nz::test

namespace nz::test {
namespace {

// What the console says of a failed request: the kind of failure in words, and where.
TEST(Http, AFailureIsToldInWordsNamingTheHost) {
  // Kept in a variable because the same port must appear in both the URL and the expected words.
  const int closed = ClosedPort();
  HttpClient http;
  HttpResult refused = GetOne(http, "http://127.0.0.1:" + std::to_string(closed) + "/story.json");
  EXPECT_EQ(refused.failure, HttpFailure::NoConnection) << refused.error;
  EXPECT_EQ(FailureInWords(refused), "no connection to 127.0.0.1:" + std::to_string(closed));

  DripServer drip;
  HttpSettings slow;
  // Far less than the 30 s or so that the server would go on sending, so the overall limit ends
  // it.
  slow.totalTimeoutMs = 300;
  HttpClient impatient(slow);
  HttpResult late = GetOne(impatient, drip.Url());
  EXPECT_EQ(late.failure, HttpFailure::TimedOut) << late.error;
  EXPECT_EQ(FailureInWords(late),
            "127.0.0.1:" + std::to_string(drip.socket.port) + " did not answer in time");

  struct Row {
    const char* url;
    HttpFailure failure;
    bool timedOut;
    const char* error;
    const char* words;
  };
  // Hand-made results, so kinds of failure that are hard to provoke locally are covered without a
  // network. A named kind decides the wording and its error text is left out; Other and None fall
  // back on that text, unless timedOut is set. The second row keeps port 8443 but drops the user
  // name, password, path and query, and file URLs are named by their path.
  const Row rows[] = {
      {"https://cdn.example.com/s.json", HttpFailure::NoName, false, "Could not resolve host",
       "the name cdn.example.com could not be looked up"},
      {"https://user:pw@cdn.example.com:8443/s.json?v=2", HttpFailure::NoConnection, false, "",
       "no connection to cdn.example.com:8443"},
      {"https://cdn.example.com/s.json", HttpFailure::Untrusted, false, "",
       "the certificate of cdn.example.com could not be trusted"},
      {"https://cdn.example.com", HttpFailure::BrokenOff, false, "",
       "the connection to cdn.example.com broke off"},
      {"file:///srv/story.json", HttpFailure::TooLarge, false, "body too large",
       "the reply from /srv/story.json was too large"},
      {"file:///srv/story.json", HttpFailure::Other, false, "not a regular file",
       "/srv/story.json: not a regular file"},
      // The browser's client tells no kind: a limit on time it still knows, the rest by its text.
      {"https://cdn.example.com/s.json", HttpFailure::None, true, "timeout",
       "cdn.example.com did not answer in time"},
      {"https://cdn.example.com/s.json", HttpFailure::None, false, "Failed to fetch",
       "cdn.example.com: Failed to fetch"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.words);
    HttpResult r;
    r.url = row.url;
    r.failure = row.failure;
    r.timedOut = row.timedOut;
    r.error = row.error;
    EXPECT_EQ(FailureInWords(r), row.words);
  }
}

}  // namespace
}  // namespace nz::test
