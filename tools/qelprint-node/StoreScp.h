// The node's DICOM listener: a Storage SCP for ECG waveforms (12-lead, general, ambulatory)
// and Verification, serving up to max_associations carts at once on DCMTK's SCP pool.
#pragma once

#include <functional>
#include <string>

#include "NodeSettings.h"
#include "Spool.h"

class DcmTransportLayer;

namespace qelnode {

// What the listener tells the rest of the node.
struct ScpEvents {
    std::function<void(const std::string& line)> log;
    std::function<void()> received;  // an ECG was put in the spool
};

// Listens until Stop() is called from another thread (or a signal handler's thread); returns
// an error text when the port cannot be opened, empty after a stop.
class StoreScpNode {
public:
    StoreScpNode(const NodeSettings& settings, Spool& spool, ScpEvents events,
                 DcmTransportLayer* tls);
    ~StoreScpNode();
    StoreScpNode(const StoreScpNode&) = delete;
    StoreScpNode& operator=(const StoreScpNode&) = delete;

    std::string Listen();
    void Stop();

private:
    struct Pool;
    Pool* pool_;
};

// The status and reason the node answers a C-STORE of this received file with; 0 when the ECG
// can be printed. Reads it as qelprint does.
struct Verdict {
    unsigned status = 0;
    std::string reason;
    std::string patientId;
};
Verdict CheckReceivedEcg(const std::string& file, const std::string& sopInstanceUid);

}  // namespace qelnode
