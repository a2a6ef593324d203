#pragma once
// The loopback peers' TLS identity: a P-256 key and a self-signed certificate
// for 127.0.0.1, made once per process.
#include <boost/asio/ssl/context.hpp>

void use_self_signed_certificate(boost::asio::ssl::context& ctx);
