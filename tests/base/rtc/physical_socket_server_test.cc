#include "base/rtc/physical_socket_server.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/rtc/thread.h"
#include "base/rtc/time_utils.h"

namespace rtc {
namespace {

constexpr int kSocketServerTimeoutMs = 10000;

using Multiplexer = PhysicalSocketServer::Multiplexer;

// Runs the server until `done` holds; false after a generous time-out.
bool PumpUntil(SocketServer* ss, const std::function<bool()>& done) {
  const int64_t deadline = TimeMillis() + kSocketServerTimeoutMs;
  while (!done()) {
    if (TimeMillis() > deadline)
      return false;
    ss->Wait(20, true);
  }
  return true;
}

// Counts the events of one socket and remembers the close error.
class SocketListener : public SignalReceiver {
 public:
  explicit SocketListener(Socket* socket) {
    socket->SignalReadEvent.Connect(this, &SocketListener::OnRead);
    socket->SignalWriteEvent.Connect(this, &SocketListener::OnWrite);
    socket->SignalConnectEvent.Connect(this, &SocketListener::OnConnect);
    socket->SignalCloseEvent.Connect(this, &SocketListener::OnClose);
  }
  void OnRead(Socket*) { ++reads; }
  void OnWrite(Socket*) { ++writes; }
  void OnConnect(Socket*) { ++connects; }
  void OnClose(Socket*, int error) {
    ++closes;
    close_error = error;
  }
  int reads = 0;
  int writes = 0;
  int connects = 0;
  int closes = 0;
  int close_error = 0;
};

struct Param {
  int family;
  Multiplexer multiplexer;
};

std::string ParamName(const testing::TestParamInfo<Param>& info) {
  return std::string(info.param.family == AF_INET ? "IPv4" : "IPv6") +
         (info.param.multiplexer == Multiplexer::kEpoll ? "Epoll" : "Select");
}

class PhysicalSocketTest : public testing::TestWithParam<Param> {
 protected:
  PhysicalSocketTest() : ss_(GetParam().multiplexer) {}

  SocketAddress Loopback() const {
    return SocketAddress(GetLoopbackIP(GetParam().family), 0);
  }

  // A listening socket, a connected client and the accepted server side.
  void MakeTcpPair() {
    listener_.reset(ss_.CreateEventSocket(GetParam().family, SOCK_STREAM));
    ASSERT_TRUE(listener_);
    ASSERT_EQ(0, listener_->Bind(Loopback()));
    ASSERT_EQ(0, listener_->Listen(5));
    EXPECT_EQ(Socket::CS_CONNECTING, listener_->GetState());
    SocketListener listen_events(listener_.get());

    client_.reset(ss_.CreateEventSocket(GetParam().family, SOCK_STREAM));
    ASSERT_TRUE(client_);
    client_events_.reset(new SocketListener(client_.get()));
    ASSERT_EQ(0, client_->Connect(listener_->GetLocalAddress()));

    ASSERT_TRUE(PumpUntil(&ss_, [&] { return listen_events.reads > 0; }))
        << "no accept event";
    SocketAddress peer;
    server_.reset(listener_->Accept(&peer));
    ASSERT_TRUE(server_);
    EXPECT_EQ(client_->GetLocalAddress(), peer);
    EXPECT_EQ(Socket::CS_CONNECTED, server_->GetState());
    server_events_.reset(new SocketListener(server_.get()));
    ASSERT_TRUE(PumpUntil(&ss_, [&] { return client_events_->connects > 0; }))
        << "no connect event";
    EXPECT_EQ(Socket::CS_CONNECTED, client_->GetState());
    EXPECT_EQ(listener_->GetLocalAddress(), client_->GetRemoteAddress());
  }

  PhysicalSocketServer ss_;
  std::unique_ptr<Socket> listener_;
  std::unique_ptr<Socket> client_;
  std::unique_ptr<Socket> server_;
  std::unique_ptr<SocketListener> client_events_;
  std::unique_ptr<SocketListener> server_events_;
};

TEST_P(PhysicalSocketTest, TcpEchoAndPeerClose) {
  MakeTcpPair();
  if (HasFatalFailure())
    return;
  const std::string payload = "hello over loopback";
  ASSERT_EQ(static_cast<int>(payload.size()),
            client_->Send(payload.data(), payload.size()));
  std::string received;
  char buf[64];
  ASSERT_TRUE(PumpUntil(&ss_, [&] {
    if (server_events_->reads == 0)
      return false;
    int n = server_->Recv(buf, sizeof(buf), nullptr);
    if (n > 0)
      received.append(buf, n);
    return received.size() >= payload.size();
  }));
  EXPECT_EQ(payload, received);

  // Zero-length receive does not report the end of the stream.
  client_->Close();
  EXPECT_EQ(Socket::CS_CLOSED, client_->GetState());
  ASSERT_TRUE(PumpUntil(&ss_, [&] { return server_events_->closes > 0; }))
      << "peer close not reported";
  EXPECT_EQ(Socket::CS_CLOSED, server_->GetState());
  EXPECT_EQ(1, server_events_->closes);
  EXPECT_EQ(0, server_->Recv(buf, 0, nullptr));
}

TEST_P(PhysicalSocketTest, EofIsDeferredToCloseEvent) {
  MakeTcpPair();
  if (HasFatalFailure())
    return;
  client_->Close();
  char buf[8];
  ASSERT_TRUE(PumpUntil(&ss_, [&] {
    return server_events_->reads > 0 || server_events_->closes > 0;
  }));
  if (server_events_->closes == 0) {
    // A read event came first: the receive sees the end and defers it.
    EXPECT_EQ(-1, server_->Recv(buf, sizeof(buf), nullptr));
    EXPECT_TRUE(IsBlockingError(server_->GetError()));
    ASSERT_TRUE(PumpUntil(&ss_, [&] { return server_events_->closes > 0; }));
  }
  EXPECT_EQ(1, server_events_->closes);
}

TEST_P(PhysicalSocketTest, SecondConnectFailsWithEalready) {
  MakeTcpPair();
  if (HasFatalFailure())
    return;
  EXPECT_EQ(-1, client_->Connect(listener_->GetLocalAddress()));
  EXPECT_EQ(EALREADY, client_->GetError());
}

TEST_P(PhysicalSocketTest, ConnectRefusedReportsClose) {
  // A port that was bound and released: nobody listens there any more.
  std::unique_ptr<Socket> probe(
      ss_.CreateEventSocket(GetParam().family, SOCK_STREAM));
  ASSERT_EQ(0, probe->Bind(Loopback()));
  SocketAddress dead = probe->GetLocalAddress();
  probe.reset();

  std::unique_ptr<Socket> client(
      ss_.CreateEventSocket(GetParam().family, SOCK_STREAM));
  SocketListener events(client.get());
  int result = client->Connect(dead);
  if (result == 0) {
    ASSERT_TRUE(PumpUntil(&ss_, [&] { return events.closes > 0; }));
    EXPECT_EQ(ECONNREFUSED, events.close_error);
    EXPECT_EQ(0, events.connects);
  } else {
    EXPECT_EQ(ECONNREFUSED, client->GetError());
  }
}

TEST_P(PhysicalSocketTest, BlockedSendRearmsWrite) {
  MakeTcpPair();
  if (HasFatalFailure())
    return;
  // Small buffers make the send side fill quickly.
  EXPECT_EQ(0, client_->SetOption(Socket::OPT_SNDBUF, 4096));
  EXPECT_EQ(0, server_->SetOption(Socket::OPT_RCVBUF, 4096));
  std::vector<char> chunk(16384, 'x');
  int sent_total = 0;
  int sent = 0;
  for (int i = 0; i < 10000; ++i) {
    sent = client_->Send(chunk.data(), chunk.size());
    if (sent < static_cast<int>(chunk.size()))
      break;
    sent_total += sent;
  }
  if (sent > 0)
    sent_total += sent;
  // A short or blocked send re-arms the write event.
  ASSERT_TRUE(sent < 0 || sent < static_cast<int>(chunk.size()));
  if (sent < 0) {
    EXPECT_TRUE(client_->IsBlocking()) << client_->GetError();
  }
  EXPECT_TRUE(static_cast<PhysicalSocket*>(client_.get())->interest() &
              IO_EVENT_WRITE);
  const int writes_before = client_events_->writes;

  // Drain the peer; the writer hears that it may write again.
  std::vector<char> buf(65536);
  int received = 0;
  ASSERT_TRUE(PumpUntil(&ss_, [&] {
    int n;
    while ((n = server_->Recv(buf.data(), buf.size(), nullptr)) > 0)
      received += n;
    return client_events_->writes > writes_before;
  }));
  EXPECT_GT(received, 0);
  // The write event disarmed itself.
  EXPECT_FALSE(static_cast<PhysicalSocket*>(client_.get())->interest() &
               IO_EVENT_WRITE);
}

TEST_P(PhysicalSocketTest, UdpReadEventRearmedOnlyByReceive) {
  std::unique_ptr<Socket> a(
      ss_.CreateEventSocket(GetParam().family, SOCK_DGRAM));
  std::unique_ptr<Socket> b(
      ss_.CreateEventSocket(GetParam().family, SOCK_DGRAM));
  ASSERT_TRUE(a && b);
  ASSERT_EQ(0, a->Bind(Loopback()));
  ASSERT_EQ(0, b->Bind(Loopback()));
  SocketListener b_events(b.get());

  const char kFirst[] = "one";
  const char kSecond[] = "two";
  ASSERT_EQ(3, a->SendTo(kFirst, 3, b->GetLocalAddress()));
  ASSERT_EQ(3, a->SendTo(kSecond, 3, b->GetLocalAddress()));
  ASSERT_TRUE(PumpUntil(&ss_, [&] { return b_events.reads > 0; }));
  // Data is still waiting, but nothing was received: no further event.
  for (int i = 0; i < 5; ++i)
    ss_.Wait(0, true);
  EXPECT_EQ(1, b_events.reads);

  char buf[16];
  SocketAddress from;
  int64_t timestamp = 0;
  ASSERT_EQ(3, b->RecvFrom(buf, sizeof(buf), &from, &timestamp));
  EXPECT_EQ(0, std::memcmp(buf, kFirst, 3));
  EXPECT_EQ(a->GetLocalAddress(), from);
  EXPECT_EQ(-1, timestamp);
  // The receive re-armed the read event for the second datagram.
  ASSERT_TRUE(PumpUntil(&ss_, [&] { return b_events.reads > 1; }));
  ASSERT_EQ(3, b->RecvFrom(buf, sizeof(buf), &from, nullptr));
  EXPECT_EQ(0, std::memcmp(buf, kSecond, 3));

  // Nothing left: a receive would block and keeps the read interest.
  EXPECT_EQ(-1, b->RecvFrom(buf, sizeof(buf), nullptr, nullptr));
  EXPECT_TRUE(b->IsBlocking());
  EXPECT_TRUE(static_cast<PhysicalSocket*>(b.get())->interest() &
              IO_EVENT_READ);
}

// Receives every waiting datagram inside the read event.
class DrainingReader : public SignalReceiver {
 public:
  explicit DrainingReader(Socket* socket) {
    socket->SignalReadEvent.Connect(this, &DrainingReader::OnRead);
  }
  void OnRead(Socket* socket) {
    char buf[16];
    while (socket->RecvFrom(buf, sizeof(buf), nullptr, nullptr) > 0)
      ++received;
  }
  int received = 0;
};

TEST_P(PhysicalSocketTest, UdpStreamNeedsNoRegistrationPerDatagram) {
  std::unique_ptr<Socket> a(
      ss_.CreateEventSocket(GetParam().family, SOCK_DGRAM));
  std::unique_ptr<Socket> b(
      ss_.CreateEventSocket(GetParam().family, SOCK_DGRAM));
  ASSERT_TRUE(a && b);
  ASSERT_EQ(0, a->Bind(Loopback()));
  ASSERT_EQ(0, b->Bind(Loopback()));
  // The reader receives inside its read event, as the packet sockets do.
  DrainingReader reader(b.get());
  int& received = reader.received;
  ASSERT_EQ(1, a->SendTo("x", 1, b->GetLocalAddress()));
  ASSERT_TRUE(PumpUntil(&ss_, [&] { return received == 1; }));
  // Settle the write interests the first cycles report.
  for (int i = 0; i < 3; ++i)
    ss_.Wait(0, true);
  const int64_t registrations = ss_.epoll_registrations();
  constexpr int kDatagrams = 50;
  for (int i = 0; i < kDatagrams; ++i) {
    ASSERT_EQ(1, a->SendTo("y", 1, b->GetLocalAddress()));
    const int want = received + 1;
    ASSERT_TRUE(PumpUntil(&ss_, [&] { return received >= want; }));
  }
  EXPECT_EQ(1 + kDatagrams, received);
  EXPECT_EQ(registrations, ss_.epoll_registrations());
}

TEST_P(PhysicalSocketTest, TcpReadEventDisarmsUntilReceive) {
  MakeTcpPair();
  if (HasFatalFailure())
    return;
  ASSERT_EQ(4, client_->Send("abcd", 4));
  ASSERT_TRUE(PumpUntil(&ss_, [&] { return server_events_->reads > 0; }));
  // Unread data alone reports nothing more.
  for (int i = 0; i < 5; ++i)
    ss_.Wait(0, true);
  EXPECT_EQ(1, server_events_->reads);
  // A partial receive re-arms the event for what is left.
  char c = 0;
  ASSERT_EQ(1, server_->Recv(&c, 1, nullptr));
  EXPECT_EQ('a', c);
  ASSERT_TRUE(PumpUntil(&ss_, [&] { return server_events_->reads > 1; }));
  char rest[8];
  EXPECT_EQ(3, server_->Recv(rest, sizeof(rest), nullptr));
  EXPECT_EQ(0, server_events_->closes);
}

TEST_P(PhysicalSocketTest, AcceptEventRearmedByAccept) {
  std::unique_ptr<Socket> listener(
      ss_.CreateEventSocket(GetParam().family, SOCK_STREAM));
  ASSERT_TRUE(listener);
  ASSERT_EQ(0, listener->Bind(Loopback()));
  ASSERT_EQ(0, listener->Listen(5));
  SocketListener events(listener.get());
  std::unique_ptr<Socket> c1(
      ss_.CreateEventSocket(GetParam().family, SOCK_STREAM));
  std::unique_ptr<Socket> c2(
      ss_.CreateEventSocket(GetParam().family, SOCK_STREAM));
  ASSERT_EQ(0, c1->Connect(listener->GetLocalAddress()));
  ASSERT_EQ(0, c2->Connect(listener->GetLocalAddress()));
  ASSERT_TRUE(PumpUntil(&ss_, [&] { return events.reads > 0; }));
  for (int i = 0; i < 5; ++i)
    ss_.Wait(0, true);
  EXPECT_EQ(1, events.reads);
  std::unique_ptr<Socket> s1(listener->Accept(nullptr));
  ASSERT_TRUE(s1);
  // The second pending connection is reported after the first accept.
  ASSERT_TRUE(PumpUntil(&ss_, [&] { return events.reads > 1; }));
  std::unique_ptr<Socket> s2(listener->Accept(nullptr));
  ASSERT_TRUE(s2);
  // Nothing left: the accept fails as blocked and stays armed.
  EXPECT_EQ(nullptr, listener->Accept(nullptr));
  EXPECT_TRUE(listener->IsBlocking());
  EXPECT_TRUE(static_cast<PhysicalSocket*>(listener.get())->interest() &
              IO_EVENT_ACCEPT);
}

TEST_P(PhysicalSocketTest, Options) {
  std::unique_ptr<Socket> s(
      ss_.CreateEventSocket(GetParam().family, SOCK_STREAM));
  int value = 0;
  EXPECT_EQ(-1, s->GetOption(Socket::OPT_DSCP, &value));
  EXPECT_EQ(-1, s->SetOption(Socket::OPT_DONTFRAGMENT, 1));
  EXPECT_EQ(-1, s->SetOption(Socket::OPT_IPV6_V6ONLY, 1));
  EXPECT_EQ(-1, s->SetOption(static_cast<Socket::Option>(6), 1));
  EXPECT_EQ(0, s->SetOption(Socket::OPT_NODELAY, 1));
  EXPECT_EQ(0, s->GetOption(Socket::OPT_NODELAY, &value));
  EXPECT_NE(0, value);
}

INSTANTIATE_TEST_SUITE_P(Loopback,
                         PhysicalSocketTest,
                         testing::Values(Param{AF_INET, Multiplexer::kEpoll},
                                         Param{AF_INET6, Multiplexer::kEpoll},
                                         Param{AF_INET, Multiplexer::kSelect},
                                         Param{AF_INET6, Multiplexer::kSelect}),
                         ParamName);

// A dispatcher over a pipe whose handler can run a hook.
class PipeDispatcher : public Dispatcher {
 public:
  PipeDispatcher() {
    int fds[2];
    EXPECT_EQ(0, pipe(fds));
    read_fd_ = fds[0];
    write_fd_ = fds[1];
  }
  ~PipeDispatcher() override {
    close(read_fd_);
    close(write_fd_);
  }
  void MakeReadable() {
    char c = 0;
    EXPECT_EQ(1, write(write_fd_, &c, 1));
  }
  uint32_t RequestedEvents() override { return IO_EVENT_READ; }
  void PrepareEvents(uint32_t) override {}
  void HandleEvents(uint32_t ff, int) override {
    ++handled;
    last_events = ff;
    if (hook)
      hook();
  }
  int Descriptor() override { return read_fd_; }
  bool IsDescriptorClosed() override { return false; }

  int handled = 0;
  uint32_t last_events = 0;
  std::function<void()> hook;

 private:
  int read_fd_;
  int write_fd_;
};

class SocketServerTest : public testing::TestWithParam<Multiplexer> {};

TEST_P(SocketServerTest, WaitZeroPollsOnce) {
  PhysicalSocketServer ss(GetParam());
  EXPECT_EQ(GetParam() == Multiplexer::kEpoll, ss.uses_epoll());
  EXPECT_TRUE(ss.Wait(0, true));
}

TEST_P(SocketServerTest, WakeUpFromAnotherThreadEndsWait) {
  PhysicalSocketServer ss(GetParam());
  std::thread waker([&ss] { ss.WakeUp(); });
  EXPECT_TRUE(ss.Wait(SocketServer::kForever, true));
  waker.join();
  // Two wake-ups before a wait end exactly that wait.
  ss.WakeUp();
  ss.WakeUp();
  EXPECT_TRUE(ss.Wait(SocketServer::kForever, true));
  EXPECT_TRUE(ss.Wait(0, true));
}

TEST_P(SocketServerTest, SocketEventAloneDoesNotEndWait) {
  PhysicalSocketServer ss(GetParam());
  PipeDispatcher d;
  ss.Add(&d);
  d.MakeReadable();
  // The dispatcher keeps asking for Read, so it is delivered on every cycle
  // until the wake-up arrives; the wait only ends with that wake-up.
  d.hook = [&] {
    if (d.handled == 3)
      ss.WakeUp();
  };
  EXPECT_TRUE(ss.Wait(SocketServer::kForever, true));
  EXPECT_GE(d.handled, 3);
  EXPECT_EQ(IO_EVENT_READ, d.last_events);
  ss.Remove(&d);
}

TEST_P(SocketServerTest, RemovedDuringDeliveryGetsNothingMore) {
  PhysicalSocketServer ss(GetParam());
  PipeDispatcher a, b;
  ss.Add(&a);
  ss.Add(&b);
  // Whichever runs first removes the other.
  a.hook = [&] { ss.Remove(&b); };
  b.hook = [&] { ss.Remove(&a); };
  a.MakeReadable();
  b.MakeReadable();
  ss.Wait(0, true);
  EXPECT_EQ(1, a.handled + b.handled);
  PipeDispatcher& survivor = a.handled ? a : b;
  survivor.hook = nullptr;
  ss.Remove(&survivor);
  // Removing again only warns.
  ss.Remove(&survivor);
}

TEST_P(SocketServerTest, AddedDuringDeliveryIsWatchedLater) {
  PhysicalSocketServer ss(GetParam());
  PipeDispatcher a, b;
  ss.Add(&a);
  bool added = false;
  a.hook = [&] {
    if (!added)
      ss.Add(&b);
    added = true;
  };
  a.MakeReadable();
  b.MakeReadable();
  ASSERT_TRUE(PumpUntil(&ss, [&] { return b.handled > 0; }));
  ss.Remove(&a);
  ss.Remove(&b);
}

// A pipe dispatcher whose requested events the test sets.
class MaskedPipeDispatcher : public PipeDispatcher {
 public:
  uint32_t RequestedEvents() override { return requested; }
  uint32_t requested = IO_EVENT_READ;
};

TEST_P(SocketServerTest, DescriptorWithoutInterestGetsNothingAndStopsWaking) {
  PhysicalSocketServer ss(GetParam());
  MaskedPipeDispatcher d;
  ss.Add(&d);
  d.MakeReadable();
  ss.Wait(0, true);
  EXPECT_EQ(1, d.handled);
  // Interest dropped while the pipe stays readable: nothing is delivered,
  // and after one cycle the descriptor is out of the set, so further waits
  // change no registration.
  d.requested = 0;
  ss.Reregister(&d);
  ss.Wait(0, true);
  const int64_t registrations = ss.epoll_registrations();
  for (int i = 0; i < 5; ++i)
    ss.Wait(0, true);
  EXPECT_EQ(1, d.handled);
  EXPECT_EQ(registrations, ss.epoll_registrations());
  // Wanting Read again re-arms it.
  d.requested = IO_EVENT_READ;
  ss.Reregister(&d);
  ss.Wait(0, true);
  EXPECT_EQ(2, d.handled);
  EXPECT_EQ(IO_EVENT_READ, d.last_events);
  // Narrowed to Write, a pipe's read end reports nothing.
  d.requested = IO_EVENT_WRITE;
  ss.Reregister(&d);
  for (int i = 0; i < 3; ++i)
    ss.Wait(0, true);
  EXPECT_EQ(2, d.handled);
  ss.Remove(&d);
}

int g_signal_count = 0;
int g_signal_number = 0;
void CountSignal(int signum) {
  ++g_signal_count;
  g_signal_number = signum;
}

TEST_P(SocketServerTest, PosixSignalRunsHandlerOnWaitingThread) {
  PhysicalSocketServer ss(GetParam());
  g_signal_count = 0;
  ASSERT_TRUE(ss.SetSignalHandler(SIGUSR2, &CountSignal));
  raise(SIGUSR2);
  ASSERT_TRUE(PumpUntil(&ss, [] { return g_signal_count > 0; }));
  EXPECT_EQ(1, g_signal_count);
  EXPECT_EQ(SIGUSR2, g_signal_number);
  EXPECT_TRUE(ss.SetSignalHandler(SIGUSR2, SIG_DFL));
}

// In a fresh process, the first signal must find the signal pipe already
// made: the handler may only store and write (ThreadSanitizer reports any
// allocation there as a signal-unsafe call).
TEST_P(SocketServerTest, FirstSignalOfTheProcessIsHandledSignalSafely) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Multiplexer multiplexer = GetParam();
  EXPECT_EXIT(
      {
        PhysicalSocketServer ss(multiplexer);
        g_signal_count = 0;
        if (!ss.SetSignalHandler(SIGUSR2, &CountSignal))
          _exit(2);
        raise(SIGUSR2);
        if (!PumpUntil(&ss, [] { return g_signal_count > 0; }))
          _exit(3);
        ss.SetSignalHandler(SIGUSR2, SIG_DFL);
        exit(0);
      },
      testing::ExitedWithCode(0),
      testing::Not(testing::HasSubstr("signal-unsafe call")));
}

INSTANTIATE_TEST_SUITE_P(Multiplexers,
                         SocketServerTest,
                         testing::Values(Multiplexer::kEpoll,
                                         Multiplexer::kSelect));

class RecordingBinder : public NetworkBinder {
 public:
  explicit RecordingBinder(int result) : result_(result) {}
  int BindSocketToNetwork(int, const IPAddress&) override {
    ++calls;
    return result_;
  }
  int calls = 0;

 private:
  int result_;
};

TEST(PhysicalSocketBindTest, NetworkBinderResults) {
  PhysicalSocketServer ss;
  struct {
    int binder_result;
    const char* ip;
    int expected;
  } cases[] = {
      {NetworkBinder::kNotImplemented, "127.0.0.1", 0},
      {-5, "127.0.0.1", 0},  // Loopback falls back to a plain bind.
      {0, "127.0.0.1", 0},   // Bound to the network: binds the any-address.
  };
  for (const auto& c : cases) {
    RecordingBinder binder(c.binder_result);
    ss.set_network_binder(&binder);
    std::unique_ptr<Socket> s(ss.CreateEventSocket(AF_INET, SOCK_DGRAM));
    EXPECT_EQ(c.expected, s->Bind(SocketAddress(c.ip, 0))) << c.binder_result;
    EXPECT_EQ(1, binder.calls);
    if (c.binder_result == 0) {
      EXPECT_TRUE(s->GetLocalAddress().IsAnyIP());
    }
    EXPECT_EQ(c.binder_result == 0, s->RebindToNetwork());
    ss.set_network_binder(nullptr);
  }
  // A failure on a non-loopback address leaves the socket unbound. The
  // address is never used for traffic.
  RecordingBinder failing(-5);
  ss.set_network_binder(&failing);
  std::unique_ptr<Socket> s(ss.CreateEventSocket(AF_INET, SOCK_DGRAM));
  EXPECT_EQ(-1, s->Bind(SocketAddress("192.0.2.77", 0)));
  EXPECT_EQ(0, s->GetLocalAddress().port());
  // The any-address is never handed to the binder.
  EXPECT_EQ(0, s->Bind(SocketAddress("0.0.0.0", 0)));
  EXPECT_EQ(1, failing.calls);
  ss.set_network_binder(nullptr);
}

TEST(PhysicalSocketServerTest, BlockingSocketAndWrappedDescriptor) {
  PhysicalSocketServer ss;
  std::unique_ptr<Socket> blocking(
      ss.CreateBlockingSocket(AF_INET, SOCK_DGRAM));
  ASSERT_TRUE(blocking);
  EXPECT_EQ(nullptr, ss.CreateEventSocket(-1, SOCK_STREAM));

  int fds[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
  std::unique_ptr<Socket> wrapped(ss.WrapDescriptor(fds[0]));
  ASSERT_TRUE(wrapped);
  EXPECT_EQ(Socket::CS_CONNECTED, wrapped->GetState());
  SocketListener events(wrapped.get());
  ASSERT_EQ(1, write(fds[1], "z", 1));
  ASSERT_TRUE(PumpUntil(&ss, [&] { return events.reads > 0; }));
  char c = 0;
  EXPECT_EQ(1, wrapped->Recv(&c, 1, nullptr));
  EXPECT_EQ('z', c);
  close(fds[1]);
  ASSERT_TRUE(PumpUntil(&ss, [&] { return events.closes > 0; }));
}

TEST(EventSocketServerTest, WakeUpEndsExactlyOneWait) {
  EventSocketServer ss;
  EXPECT_EQ(nullptr, ss.CreateEventSocket(AF_INET, SOCK_DGRAM));
  EXPECT_EQ(nullptr, ss.CreateBlockingSocket(AF_INET, SOCK_DGRAM));
  ss.WakeUp();
  EXPECT_TRUE(ss.Wait(SocketServer::kForever, true));
  std::thread waker([&ss] { ss.WakeUp(); });
  EXPECT_TRUE(ss.Wait(SocketServer::kForever, true));
  waker.join();
  EXPECT_TRUE(ss.Wait(0, true));
}

}  // namespace
}  // namespace rtc
