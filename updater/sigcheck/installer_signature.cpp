/*
 * Checks a signed installer by reading the whole file into memory, finding the version and the
 * signature from the last 12 bytes backwards, and verifying in two stages. The signature over the
 * leading bytes comes first and the signer's chain to the given authority second, so a changed
 * file is told apart from an unknown signer. check_installer fills one report as it goes, and an
 * early return leaves the default UnknownError in place unless a more exact status was set.
 * Version and subject are filled in before anything is verified, so they can stand beside a status
 * other than Valid.
 */
#include "installer_signature.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <climits>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

namespace zelm::sigcheck {
namespace {

constexpr std::string_view MAGIC = "ZSIG";
constexpr std::size_t TRAILER_BYTES = 12;  // two lengths and the magic

// Turns an OpenSSL free function into a stateless deleter, so each handle is released on every
// early return of check_installer.
template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>>;

// The stack owns a reference to each certificate, so the certificates are released along with it;
// the wrapper gives Deleter the one-argument form it needs.
void free_cert_stack(STACK_OF(X509) * s) { sk_X509_pop_free(s, X509_free); }
using CertStackPtr = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), free_cert_stack>>;

// The caller must make sure four bytes exist from at on. Bytes 05 01 00 00 give 0x105, which is
// 261; without the unsigned cast a byte from 0x80 up would be sign-extended and spoil the higher
// bits.
std::uint32_t u32le(std::string_view bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}

// An attribute's name as Windows writes it in a certificate's subject.
std::string attribute_name(const ASN1_OBJECT* object) {
    const int nid = OBJ_obj2nid(object);
    if (nid == NID_undef) {
        // A type OpenSSL has no number for is written in dotted digits, which the last argument 1
        // asks for.
        char oid[128] = {};
        OBJ_obj2txt(oid, sizeof oid, object, 1);
        return std::string("OID.") + oid;
    }
    // OpenSSL's own short names here are "ST" and "emailAddress", so upper-casing alone would not
    // give the Windows form.
    switch (nid) {
        case NID_stateOrProvinceName: return "S";
        case NID_pkcs9_emailAddress: return "E";
        default: break;
    }
    std::string name = OBJ_nid2sn(nid);
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return name;
}

std::string attribute_value(const ASN1_STRING* value) {
    unsigned char* utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, value);
    // A value that cannot be converted becomes empty, and its attribute still appears as "NAME=".
    if (n < 0) return {};
    std::string text(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(n));
    OPENSSL_free(utf8);
    // Quoted the way Windows quotes a value that would otherwise read as more than one.
    const bool quote = text.find_first_of(",+=\"\n<>#;") != std::string::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return text;
    // Inner quotes are doubled: Foo "X", Inc becomes "Foo ""X"", Inc".
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// The subject most specific part first ("CN=…, O=…, C=…"), as Windows shows it; the
// attributes of one multi-valued part joined by " + ".
std::string subject_text(X509* cert) {
    const X509_NAME* name = X509_get_subject_name(cert);
    std::string out;
    // No entry has set number -1, so the first one never counts as a continuation. Entries of one
    // multi-valued part share a number.
    int previous_set = -1;
    for (int i = X509_NAME_entry_count(name) - 1; i >= 0; --i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        const int set = X509_NAME_ENTRY_set(entry);
        if (!out.empty()) out += set == previous_set ? " + " : ", ";
        previous_set = set;
        out += attribute_name(X509_NAME_ENTRY_get_object(entry));
        out += '=';
        out += attribute_value(X509_NAME_ENTRY_get_data(entry));
    }
    return out;
}

bool read_whole(const std::filesystem::path& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

std::string status_name(SignatureStatus status) {
    switch (status) {
        case SignatureStatus::Valid: return "Valid";
        case SignatureStatus::NotSigned: return "NotSigned";
        case SignatureStatus::HashMismatch: return "HashMismatch";
        case SignatureStatus::NotTrusted: return "NotTrusted";
        case SignatureStatus::UnknownError: return "UnknownError";
    }
    return "UnknownError";
}

std::string report_line(const SignatureReport& report) {
    return status_name(report.status) + "|" + report.version + "|" + report.subject;
}

SignatureReport check_installer(const std::filesystem::path& installer, const std::filesystem::path& ca_file) {
    SignatureReport report;
    std::string bytes;
    if (!read_whole(installer, bytes)) return report;
    const std::string_view file = bytes;
    // The size test also keeps the subtractions below from wrapping on a short file.
    if (file.size() < TRAILER_BYTES || !file.ends_with(MAGIC)) {
        report.status = SignatureStatus::NotSigned;
        return report;
    }
    // Held in 64 bits so that two lengths near 4 GiB cannot overflow the sum checked below.
    const std::uint64_t version_bytes = u32le(file, file.size() - TRAILER_BYTES);
    const std::uint64_t sig_bytes = u32le(file, file.size() - TRAILER_BYTES + 4);
    if (version_bytes + sig_bytes + TRAILER_BYTES > file.size()) return report;  // a broken trailer
    // For a file of 1000 bytes with a version of 5 and a signature of 200, signed_bytes is 788:
    // the version is bytes 783 to 787, the signature 788 to 987, the trailer the last 12.
    const std::size_t signed_bytes = file.size() - TRAILER_BYTES - static_cast<std::size_t>(sig_bytes);
    report.version = std::string(file.substr(signed_bytes - version_bytes, version_bytes));
    const std::string_view sig = file.substr(signed_bytes, sig_bytes);
    // The OpenSSL calls below take these lengths as int and long, so larger ones must stop here.
    if (signed_bytes > static_cast<std::size_t>(INT_MAX) || sig.size() > static_cast<std::size_t>(LONG_MAX)) return report;

    // d2i moves this pointer forward as it reads, so it gets one of its own.
    const auto* der = reinterpret_cast<const unsigned char*>(sig.data());
    CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &der, static_cast<long>(sig.size())));
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) return report;

    // The signer's certificate as the signature carries it, for its name and its chain.
    if (CMS_set1_signers_certs(cms.get(), nullptr, 0) <= 0) return report;
    STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms.get());
    // The report has room for one subject, so exactly one signer is accepted.
    if (infos == nullptr || sk_CMS_SignerInfo_num(infos) != 1) return report;
    X509* signer = nullptr;
    // signer is borrowed from cms: it is not freed here and must not outlive it.
    CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(infos, 0), nullptr, &signer, nullptr, nullptr);
    if (signer == nullptr) return report;
    report.subject = subject_text(signer);

    // First the signature over the content alone: a failure there is a changed file.
    BioPtr content(BIO_new_mem_buf(file.data(), static_cast<int>(signed_bytes)));
    // Drops older errors from the queue, so that the reason read below comes from CMS_verify.
    ERR_clear_error();
    // CMS_BINARY keeps line endings from being translated before hashing. The certificate check is
    // left out here, which is why no store is passed.
    if (CMS_verify(cms.get(), nullptr, nullptr, content.get(), nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1) {
        const int reason = ERR_GET_REASON(ERR_peek_last_error());
        report.status = reason == CMS_R_VERIFICATION_FAILURE || reason == CMS_R_CONTENT_VERIFY_ERROR
                            ? SignatureStatus::HashMismatch
                            : SignatureStatus::UnknownError;
        return report;
    }

    // Then the chain from the signer to the authority we were given.
    StorePtr store(X509_STORE_new());
    // An authority file that does not load leaves UnknownError, not NotTrusted.
    if (!store || X509_STORE_load_file(store.get(), ca_file.c_str()) != 1) return report;
    // Carried certificates may serve as links in the chain but do not count as trusted. The
    // context only points at store and carried, so it is declared after them and destroyed first.
    CertStackPtr carried(CMS_get1_certs(cms.get()));
    StoreCtxPtr ctx(X509_STORE_CTX_new());
    if (!ctx || X509_STORE_CTX_init(ctx.get(), store.get(), signer, carried.get()) != 1) return report;
    X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_ANY);
    // Any chain failure ends as NotTrusted, an expired certificate included.
    report.status = X509_verify_cert(ctx.get()) == 1 ? SignatureStatus::Valid : SignatureStatus::NotTrusted;
    return report;
}

}  // namespace zelm::sigcheck
