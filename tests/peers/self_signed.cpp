#include "tests/peers/self_signed.h"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <ctime>
#include <stdexcept>

namespace {

struct tls_identity {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
};

const tls_identity& identity()
{
    static const tls_identity id = [] {
        tls_identity made;
        made.key = EVP_EC_gen("P-256");
        made.cert = X509_new();
        if (made.key == nullptr || made.cert == nullptr)
            throw std::runtime_error("test peer: cannot make a key");
        // The version field counts from zero, so 2 marks an X.509 v3 certificate.
        X509_set_version(made.cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(made.cert), static_cast<long>(std::time(nullptr)));
        // Validity starts an hour before now and ends seven days after it.
        X509_gmtime_adj(X509_getm_notBefore(made.cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(made.cert), 7 * 86400);
        X509_set_pubkey(made.cert, made.key);
        X509_NAME* name = X509_get_subject_name(made.cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // The issuer is set to the subject name, which is what makes the certificate self-signed.
        X509_set_issuer_name(made.cert, name);
        if (X509_sign(made.cert, made.key, EVP_sha256()) == 0)
            throw std::runtime_error("test peer: cannot sign the certificate");
        return made;
    }();
    return id;
}

}  // namespace

void use_self_signed_certificate(boost::asio::ssl::context& ctx)
{
    const tls_identity& id = identity();
    if (SSL_CTX_use_certificate(ctx.native_handle(), id.cert) != 1 ||
        SSL_CTX_use_PrivateKey(ctx.native_handle(), id.key) != 1)
        throw std::runtime_error("test peer: cannot use the certificate");
}
