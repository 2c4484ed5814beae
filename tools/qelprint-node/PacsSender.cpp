/*
 * Sends one report to the PACS over an association of its own and sorts the outcome into filed,
 * worth another try, or final. FileReports acts on that: it pauses after the second and puts the
 * report apart after the third.
 */
#include "PacsSender.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmnet/scu.h>

#include <cstdio>

namespace qelnode {

namespace {

// DcmSCU opens TLS to its subclasses only.
class ReportScu : public DcmSCU {
public:
    OFCondition UseTls(DcmTransportLayer* tls) { return useSecureConnection(tls); }
};

}  // namespace

// The TLS layer stays the caller's and is used again for later reports; null means plain TCP.
Filed FileInPacs(const NodeSettings& s, const std::filesystem::path& report,
                 DcmTransportLayer* tls) {
    ReportScu scu;
    scu.setAETitle(s.aeTitle.c_str());
    scu.setPeerHostName(s.pacsHost.c_str());
    scu.setPeerPort(static_cast<Uint16>(s.pacsPort));
    scu.setPeerAETitle(s.pacsAeTitle.c_str());
    scu.setConnectionTimeout(10);
    scu.setACSETimeout(30);
    scu.setDIMSETimeout(60);
    // Non-blocking mode makes the 60 second limit count, so a silent PACS cannot hold the filer
    // for good.
    scu.setDIMSEBlockingMode(DIMSE_NONBLOCKING);
    OFList<OFString> syntaxes;
    syntaxes.push_back(UID_LittleEndianExplicitTransferSyntax);
    syntaxes.push_back(UID_LittleEndianImplicitTransferSyntax);
    scu.addPresentationContext(UID_EncapsulatedPDFStorage, syntaxes);
    if (tls && scu.UseTls(tls).bad()) return {false, false, "TLS cannot be used"};
    if (const OFCondition c = scu.initNetwork(); c.bad()) return {false, true, c.text()};
    if (const OFCondition c = scu.negotiateAssociation(); c.bad())
        return {false, true, std::string("the PACS is not reached: ") + c.text()};
    const T_ASC_PresentationContextID id = scu.findPresentationContextID(
        UID_EncapsulatedPDFStorage, UID_LittleEndianExplicitTransferSyntax);
    if (id == 0) {
        scu.releaseAssociation();
        return {false, false, "the PACS takes no Encapsulated PDF"};
    }
    // Starts as a value that is not success, so only an answer from the PACS can mark the report
    // as filed.
    Uint16 status = 0xFFFF;
    const OFCondition sent = scu.sendSTORERequest(id, report.c_str(), nullptr, status);
    scu.releaseAssociation();
    if (sent.bad()) return {false, true, std::string("C-STORE failed: ") + sent.text()};
    char code[8];
    std::snprintf(code, sizeof code, "%04X", status);
    // Success and warnings file the report; out of resources is worth another try.
    if (status == 0 || (status & 0xF000) == 0xB000) return {true, false, ""};
    // 0xA701 & 0xFF00 is 0xA700, so it is tried again; 0xC000 is final.
    return {false, (status & 0xFF00) == 0xA700, std::string("the PACS answered status ") + code};
}

}  // namespace qelnode
