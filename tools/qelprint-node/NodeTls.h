// DCMTK's TLS layer over OpenSSL for the node: its certificate and key toward the carts, whose
// certificates must be signed by the carts' CA; toward the PACS, the PACS's CA.
#pragma once

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmnet/dcmlayer.h>

#include <memory>
#include <string>

#include "NodeSettings.h"

namespace qelnode {

struct TlsLayers {
    std::unique_ptr<DcmTransportLayer> toCarts, toPacs;  // null: plain TCP
};

// Throws SettingsError naming the file that cannot be used.
TlsLayers MakeTlsLayers(const NodeSettings& settings);

}  // namespace qelnode
