#include "tools/test_service/https_front.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <optional>
#include <thread>
#include <utility>

#include "tools/test_service/service_log.h"

namespace corvane_test_service {
namespace https_front {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, asio::ssl::context& tls, HttpHandler* handler)
      : stream_(std::move(socket), tls), handler_(handler) {}

  void Run() {
    beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(30));
    stream_.async_handshake(asio::ssl::stream_base::server,
                            [self = shared_from_this()](beast::error_code ec) {
                              if (ec) {
                                ServiceLog() << "https: handshake failed: "
                                             << ec.message();
                                return;
                              }
                              self->Read();
                            });
  }

 private:
  void Read() {
    parser_.emplace();
    parser_->body_limit(HttpsFront::kMaxBodySize);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, size_t) {
                       self->OnRead(ec);
                     });
  }

  void OnRead(beast::error_code ec) {
    auto response = std::make_shared<http::response<http::string_body>>();
    response->version(11);
    response->set(http::field::content_type, "application/json");
    response->keep_alive(false);
    if (ec == http::error::body_limit) {
      response->result(http::status::payload_too_large);
      response->body() = "{\"code\":413}";
    } else if (ec) {
      return;
    } else {
      const auto& request = parser_->get();
      HttpReply reply =
          (*handler_)(std::string(request.method_string()),
                      std::string(request.target()), request.body());
      response->result(static_cast<unsigned>(reply.status));
      response->body() = std::move(reply.body);
    }
    response->prepare_payload();
    http::async_write(stream_, *response,
                      [self = shared_from_this(), response](
                          beast::error_code, size_t) { self->Close(); });
  }

  void Close() {
    stream_.async_shutdown([self = shared_from_this()](beast::error_code) {
      beast::get_lowest_layer(self->stream_).close();
    });
  }

  beast::ssl_stream<beast::tcp_stream> stream_;
  HttpHandler* handler_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

}  // namespace https_front

struct HttpsFront::Impl {
  boost::asio::io_context io;
  boost::asio::ssl::context tls{boost::asio::ssl::context::tls_server};
  std::unique_ptr<https_front::tcp::acceptor> acceptor;
  HttpHandler handler;
  std::thread thread;
  uint16_t port = 0;

  void Accept() {
    acceptor->async_accept(
        boost::asio::make_strand(io),
        [this](boost::beast::error_code ec, https_front::tcp::socket socket) {
          if (ec == boost::asio::error::operation_aborted)
            return;
          if (!ec) {
            std::make_shared<https_front::Session>(std::move(socket), tls,
                                                   &handler)
                ->Run();
          }
          Accept();
        });
  }
};

HttpsFront::HttpsFront() = default;

HttpsFront::~HttpsFront() {
  Stop();
}

bool HttpsFront::Start(const std::string& cert_pem,
                       const std::string& key_pem,
                       HttpHandler handler,
                       std::string* error) {
  if (impl_) {
    *error = "already started";
    return false;
  }
  auto impl = std::make_unique<Impl>();
  impl->handler = std::move(handler);
  boost::system::error_code ec;
  impl->tls.set_options(boost::asio::ssl::context::default_workarounds |
                            boost::asio::ssl::context::no_sslv2 |
                            boost::asio::ssl::context::no_sslv3 |
                            boost::asio::ssl::context::no_tlsv1 |
                            boost::asio::ssl::context::no_tlsv1_1,
                        ec);
  impl->tls.use_certificate_chain(boost::asio::buffer(cert_pem), ec);
  if (!ec)
    impl->tls.use_private_key(boost::asio::buffer(key_pem),
                              boost::asio::ssl::context::pem, ec);
  if (ec) {
    *error = "TLS context: " + ec.message();
    return false;
  }
  https_front::tcp::endpoint endpoint(
      boost::asio::ip::make_address_v4("127.0.0.1"), 0);
  impl->acceptor = std::make_unique<https_front::tcp::acceptor>(impl->io);
  impl->acceptor->open(endpoint.protocol(), ec);
  if (!ec)
    impl->acceptor->bind(endpoint, ec);
  if (!ec)
    impl->acceptor->listen(boost::asio::socket_base::max_listen_connections,
                           ec);
  if (ec) {
    *error = "HTTPS listener: " + ec.message();
    return false;
  }
  impl->port = impl->acceptor->local_endpoint().port();
  impl->Accept();
  impl_ = std::move(impl);
  Impl* raw = impl_.get();
  raw->thread = std::thread([raw] { raw->io.run(); });
  return true;
}

void HttpsFront::Stop() {
  if (!impl_)
    return;
  boost::asio::post(impl_->io, [raw = impl_.get()] {
    boost::system::error_code ignored;
    raw->acceptor->close(ignored);
  });
  impl_->io.stop();
  if (impl_->thread.joinable())
    impl_->thread.join();
  impl_.reset();
}

uint16_t HttpsFront::port() const {
  return impl_ ? impl_->port : 0;
}

}  // namespace corvane_test_service
