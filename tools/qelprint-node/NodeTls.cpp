/*
 * Builds up to two DCMTK transport layers from the settings, one for accepting carts and one for
 * calling the PACS. Both go through Layer, and a refused step ends in a SettingsError, so no
 * half-configured layer is returned.
 */
#include "NodeTls.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmtls/tlslayer.h>

namespace qelnode {
namespace {

void Check(OFCondition c, const std::string& what) {
    if (c.bad()) throw SettingsError("[tls] " + what + ": " + c.text());
}

std::unique_ptr<DcmTLSTransportLayer> Layer(const NodeSettings& s, T_ASC_NetworkRole role,
                                            const std::filesystem::path& ca) {
    auto layer = std::make_unique<DcmTLSTransportLayer>(role, nullptr, OFTrue);
    Check(layer->setTLSProfile(TSP_Profile_BCP195), "the BCP 195 profile");
    Check(layer->activateCipherSuites(), "the cipher suites");
    // The layer toward the carts is built only with a certificate, so this test matters for the
    // PACS side, where the node may have none to show.
    if (!s.certificate.empty()) {
        Check(layer->setPrivateKeyFile(s.privateKey.c_str(), DCF_Filetype_PEM),
              "private_key " + s.privateKey.string());
        Check(layer->setCertificateFile(s.certificate.c_str(), DCF_Filetype_PEM),
              "certificate " + s.certificate.string());
        if (!layer->checkPrivateKeyMatchesCertificate())
            throw SettingsError("[tls] private_key does not match certificate");
    }
    Check(layer->addTrustedCertificateFile(ca.c_str(), DCF_Filetype_PEM), "CA " + ca.string());
    // A peer that shows no certificate, or one the CA above does not vouch for, is refused in the
    // handshake.
    layer->setCertificateVerification(DCV_requireCertificate);
    return layer;
}

}  // namespace

TlsLayers MakeTlsLayers(const NodeSettings& s) {
    TlsLayers layers;
    if (!s.certificate.empty()) layers.toCarts = Layer(s, NET_ACCEPTOR, s.cartsCa);
    if (!s.pacsCa.empty()) layers.toPacs = Layer(s, NET_REQUESTOR, s.pacsCa);
    return layers;
}

}  // namespace qelnode
