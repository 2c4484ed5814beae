/*
 * Receives ECGs over DICOM and spools them, answering success only when the ECG is in the spool.
 * An association is checked first for its called title and its cart; Store then takes each object
 * into incoming/, and CheckReceivedEcg decides whether it is kept apart as rejected or moved to
 * ecg/. The pool builds its workers itself, so they reach the settings, the spool and the
 * callbacks through one global, which the StoreScpNode constructor fills. That must happen before
 * Listen, and one process can therefore serve only one such node at a time.
 */
#include "StoreScp.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/dcmnet/diutil.h>
#include <dcmtk/dcmnet/scppool.h>

#include <atomic>
#include <filesystem>

#include "core/Errors.h"
#include "formats/Readers.h"

namespace qelnode {
namespace fs = std::filesystem;
namespace {

// Used twice: for the presentation contexts offered to carts and for the class check on the
// received data set. A class added here is accepted by both.
constexpr const char* kEcgClasses[] = {UID_TwelveLeadECGWaveformStorage,
                                       UID_GeneralECGWaveformStorage,
                                       UID_AmbulatoryECGWaveformStorage};

// What the pool's workers share: the pool makes them with their default constructor.
struct Shared {
    // Not owned: the settings and the spool must outlive the listener and its workers.
    const NodeSettings* settings = nullptr;
    Spool* spool = nullptr;
    ScpEvents events;
};
Shared gShared;

// Printable ASCII of an outside text, for the log: no line breaks or escapes get in.
std::string Printable(const std::string& text, std::size_t most = 64) {
    std::string out;
    // A byte above 0x7E becomes '?' whether char is signed or not, since a negative value fails
    // the first comparison.
    for (char c : text.substr(0, most)) out += c >= 0x20 && c <= 0x7E ? c : '?';
    return out;
}

// "cart1:4242" gives "cart1". With more than one colon the first and last differ, and the text is
// kept whole. A null address gives an empty host.
std::string HostOf(const char* address) {
    std::string host = address ? address : "";
    // "host:port" as DCMTK gives the peer; an IPv6 address keeps its colons.
    if (const auto colon = host.rfind(':'); colon != std::string::npos && host.find(':') == colon)
        host.resize(colon);
    return host;
}

class NodeScp : public DcmThreadSCP {
protected:
    // Runs before the accept checks below and logs why a cart is turned away; `action` is left as
    // it was when the cart may go on.
    void notifyAssociationRequest(const T_ASC_Parameters& params,
                                  DcmSCPActionType& action) override {
        const std::string calling = OFString(params.DULparams.callingAPTitle).c_str();
        const std::string called = OFString(params.DULparams.calledAPTitle).c_str();
        const std::string host = HostOf(params.DULparams.callingPresentationAddress);
        if (called != gShared.settings->aeTitle) {
            Log(calling, host,
                "refused: called AE title \"" + Printable(called) + "\", not \"" +
                    gShared.settings->aeTitle + "\"");
            action = DCMSCP_ACTION_REFUSE_ASSOCIATION;
        } else if (!AllowedCart(*gShared.settings, calling, host)) {
            Log(calling, host, "refused: not a cart of the settings");
            action = DCMSCP_ACTION_REFUSE_ASSOCIATION;
        }
    }
    OFBool checkCalledAETitleAccepted(const OFString& ae) override {
        return std::string(ae.c_str()) == gShared.settings->aeTitle;
    }
    OFBool checkCallingAETitleAccepted(const OFString& ae) override {
        return AllowedCart(*gShared.settings, ae.c_str(), std::string(getPeerIP().c_str())) !=
               nullptr;
    }
    // The host is not judged alone: AllowedCart gets it together with the calling title.
    OFBool checkCallingHostAccepted(const OFString&) override { return OFTrue; }

    OFCondition handleIncomingCommand(T_DIMSE_Message* message,
                                      const DcmPresentationContextInfo& info) override {
        // Other commands, such as the C-ECHO of Verification, are left to DCMTK.
        if (message->CommandField == DIMSE_C_STORE_RQ)
            return Store(message->msg.CStoreRQ, info.presentationContextID);
        return DcmThreadSCP::handleIncomingCommand(message, info);
    }

private:
    void Log(const std::string& calling, const std::string& host, const std::string& what) {
        gShared.events.log(Printable(calling, 16) + "@" + Printable(host) + " " + what);
    }

    OFCondition Respond(T_ASC_PresentationContextID id, const T_DIMSE_C_StoreRQ& rq, Uint16 status,
                        const std::string& reason) {
        // The Error Comment element holds at most 64 characters, so a longer reason is cut. With
        // no reason, no status detail is sent.
        DcmDataset detail;
        if (!reason.empty())
            detail.putAndInsertString(DCM_ErrorComment, reason.substr(0, 64).c_str());
        return sendSTOREResponse(id, rq.MessageID, rq.AffectedSOPClassUID,
                                 rq.AffectedSOPInstanceUID, status,
                                 reason.empty() ? nullptr : &detail);
    }

    OFCondition Store(T_DIMSE_C_StoreRQ& rq, T_ASC_PresentationContextID id) {
        const std::string calling = getPeerAETitle().c_str();
        const std::string host = getPeerIP().c_str();
        const std::string uid = rq.AffectedSOPInstanceUID;
        Spool& spool = *gShared.spool;
        // Tested before the transfer, so objects already under way can still take the spool past
        // its limit.
        if (spool.Full()) {
            // The data set follows the command whatever the answer: take it in memory and drop it.
            DcmDataset* dropped = nullptr;
            // DCMTK allocates the data set for a null pointer, and it is ours to delete.
            const OFCondition c = receiveSTORERequest(rq, id, dropped);
            delete dropped;
            if (c.bad()) return c;
            Log(calling, host, "ECG " + Printable(uid) + ": refused, the spool is full");
            return Respond(id, rq, STATUS_STORE_Refused_OutOfResources,
                           "spool full: the node refuses ECGs until it files some");
        }
        const fs::path incoming = spool.NewIncoming();
        const OFCondition received = receiveSTORERequest(rq, id, OFString(incoming.c_str()));
        if (received.bad()) {
            // What arrived is of no use, and no C-STORE response is sent; the bad condition goes
            // back to the caller instead.
            std::error_code ec;
            fs::remove(incoming, ec);
            Log(calling, host, "ECG " + Printable(uid) + ": lost in transfer: " + received.text());
            return received;
        }
        Verdict v;
        // Comes before any path is built from the UID, which is text the cart chose.
        if (!IsSafeUid(uid)) {
            v = {STATUS_STORE_Error_CannotUnderstand, "the SOP Instance UID is not a UID", ""};
        } else {
            v = CheckReceivedEcg(incoming.string(), uid);
        }
        try {
            if (v.status != 0) {
                const fs::path kept = spool.PutApart(incoming, "rejected", v.reason);
                Log(calling, host,
                    "patient " + Printable(v.patientId) + " ECG " + Printable(uid) + ": refused (" +
                        v.reason + "), kept as " + kept.string());
                return Respond(id, rq, static_cast<Uint16>(v.status), v.reason);
            }
            // Asked only after the verdict, so a bad object is refused even when its UID is known.
            // The copy already held is kept and the new one dropped.
            if (spool.Known(uid)) {
                // Sent again, the answer not heard: the first one is printed and filed.
                std::error_code ec;
                fs::remove(incoming, ec);
                Log(calling, host,
                    "patient " + Printable(v.patientId) + " ECG " + uid +
                        ": received again, already in hand");
                return Respond(id, rq, STATUS_Success, "");
            }
            // Written first, so the sender's title is there as soon as the ECG can be seen in
            // ecg/. Only the last extension is replaced: for UID 1.2.3, ecg/1.2.3.dcm gives
            // ecg/1.2.3.from.
            spool.WriteWhole(spool.Ecg(uid).replace_extension(".from"), calling);
            spool.AcceptEcg(incoming, uid);
        } catch (const std::exception& e) {
            std::error_code ec;
            fs::remove(incoming, ec);
            Log(calling, host, "ECG " + Printable(uid) + ": cannot be spooled: " + e.what());
            return Respond(id, rq, STATUS_STORE_Refused_OutOfResources, "cannot be spooled");
        }
        // The UID needs no Printable here: IsSafeUid has held it to digits and dots.
        Log(calling, host, "patient " + Printable(v.patientId) + " ECG " + uid + ": received");
        gShared.events.received();
        return Respond(id, rq, STATUS_Success, "");
    }
};

}  // namespace

Verdict CheckReceivedEcg(const std::string& file, const std::string& uid) {
    Verdict v;
    DcmFileFormat ff;
    if (ff.loadFile(file.c_str()).bad())
        return {STATUS_STORE_Error_CannotUnderstand, "not a DICOM data set", ""};
    DcmDataset& ds = *ff.getDataset();
    OFString value;
    // Read first, so that the later refusals can name the patient in the log.
    if (ds.findAndGetOFString(DCM_PatientID, value).good()) v.patientId = value.c_str();
    OFString sopClass, sopInstance;
    ds.findAndGetOFString(DCM_SOPClassUID, sopClass);
    ds.findAndGetOFString(DCM_SOPInstanceUID, sopInstance);
    bool ecg = false;
    for (const char* c : kEcgClasses) ecg = ecg || sopClass == c;
    if (!ecg)
        return {STATUS_STORE_Error_DataSetDoesNotMatchSOPClass, "not an ECG waveform", v.patientId};
    if (std::string(sopInstance.c_str()) != uid)
        return {STATUS_STORE_Error_DataSetDoesNotMatchSOPClass,
                "the data set's SOP Instance UID is not the command's", v.patientId};
    try {
        // The recording itself is not kept; what counts is whether reading it throws. If it does
        // not, the status stays 0.
        qelecg::formats::ReadRecording(file);
    } catch (const qelecg::Error& e) {
        // The reader names the file first: the reason is what follows.
        std::string reason = e.what();
        // Skips the name and the ": " after it: "a.part: no leads" is cut at 6 + 2 and leaves "no
        // leads". The min keeps substr in range when nothing follows the name.
        if (reason.rfind(file, 0) == 0)
            reason = reason.substr(std::min(reason.size(), file.size() + 2));
        v.status = STATUS_STORE_Error_CannotUnderstand;
        v.reason = reason;
    } catch (const std::exception& e) {
        v.status = STATUS_STORE_Error_CannotUnderstand;
        v.reason = e.what();
    }
    return v;
}

struct StoreScpNode::Pool {
    DcmSCPPool<NodeScp> pool;
};

StoreScpNode::StoreScpNode(const NodeSettings& settings, Spool& spool, ScpEvents events,
                           DcmTransportLayer* tls)
    : pool_(new Pool) {
    gShared = {&settings, &spool, std::move(events)};
    DcmSCPConfig& cfg = pool_->pool.getConfig();
    cfg.setAETitle(settings.aeTitle.c_str());
    cfg.setPort(static_cast<Uint16>(settings.port));
    cfg.setRespondWithCalledAETitle(OFFalse);
    // Waiting for a connection ends after a second, so the listening loop gets to notice a stop
    // while no cart calls.
    cfg.setConnectionBlockingMode(DUL_NOBLOCK);
    cfg.setConnectionTimeout(1);
    // With non-blocking DIMSE these limits, in seconds, free a worker whose cart has gone silent.
    cfg.setACSETimeout(30);
    cfg.setDIMSETimeout(60);
    cfg.setDIMSEBlockingMode(DIMSE_NONBLOCKING);
    cfg.setHostLookupEnabled(OFFalse);
    if (tls) cfg.setTransportLayer(tls);
    OFList<OFString> syntaxes;
    for (const char* ts :
         {UID_LittleEndianExplicitTransferSyntax, UID_LittleEndianImplicitTransferSyntax,
          UID_DeflatedExplicitVRLittleEndianTransferSyntax, UID_BigEndianExplicitTransferSyntax})
        syntaxes.push_back(ts);
    for (const char* sopClass : kEcgClasses) cfg.addPresentationContext(sopClass, syntaxes);
    OFList<OFString> echo;
    echo.push_back(UID_LittleEndianImplicitTransferSyntax);
    echo.push_back(UID_LittleEndianExplicitTransferSyntax);
    cfg.addPresentationContext(UID_VerificationSOPClass, echo);
    // Each association occupies one worker thread, so this bounds how many carts are served at
    // once.
    pool_->pool.setMaxThreads(static_cast<Uint16>(settings.maxAssociations));
}

// The pool goes with the node, so Listen must have returned before the node is destroyed.
StoreScpNode::~StoreScpNode() { delete pool_; }

std::string StoreScpNode::Listen() {
    const OFCondition c = pool_->pool.listen();
    return c.good() ? std::string() : std::string(c.text());
}

// Only asks for the stop and does not wait; Listen returns once the associations in progress have
// ended.
void StoreScpNode::Stop() { pool_->pool.stopAfterCurrentAssociations(); }

}  // namespace qelnode
