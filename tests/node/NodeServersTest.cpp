// The node between real carts (DCMTK's storescu) and a real PACS (Orthanc), on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <set>

#include "NodeServers.h"
#include "ReportMaker.h"
#include "support/Programs.h"
#include "support/TempDir.h"

namespace qelnode::test {
namespace {

const std::string kCart = std::string(QEL_FORMATS_DIR) + "/mortara-anonymous.dcm";
// Belongs to the file in kCart, as do the patient ID and ECG UID in the first test: another sample
// file means changing all of them.
const std::string kCartStudy = "1.3.76.13.65829.2.20130125082826.1072139.2";
// Goes into the node's settings. The reference reports pass the same options to qelprint word by
// word, and the two must agree or the PDFs differ.
constexpr const char* kOptions = "--formats 1";

// A file that cannot be opened gives an empty string, so the log can be read before the node has
// written one.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A PDF without the second it was made in; the page's print time is the minute.
std::string WithoutCreationDate(std::string pdf) {
    // Cuts from the key up to, but not including, the closing bracket, and only at the first
    // occurrence. A PDF without the key comes back unchanged.
    const auto at = pdf.find("/CreationDate (");
    if (at != std::string::npos) pdf.erase(at, pdf.find(')', at) - at);
    return pdf;
}

// Gives each test its own folder, ports, PACS and node, none of them started yet. Member order
// matters: the folder is made first because the others build their paths from it, and destruction
// runs backwards, so the node and then Orthanc are killed before the folder object goes.
class NodeWithPacs : public ::testing::Test {
protected:
    qelprt::test::TempDir dir;
    Pacs pacs{dir.path() / "pacs"};
    int port = FreePort();
    Child node;
    fs::path log = dir.path() / "node.log", spool = dir.path() / "spool";

    // `more` lands inside the [node] section, while `tls` is put at the very end and must bring
    // its own section header. A second call in one test reuses the port, spool and log, which is
    // what makes it a restart.
    void StartNode(const std::string& more = "", const std::string& tls = "") {
        // The stream is a temporary that closes at the end of this statement, so the settings are
        // complete on disk before the node reads them.
        std::ofstream(dir.path() / "node.conf")
            << "[node]\nae_title = QELNODE\nport = " << port << "\nspool = " << spool.string()
            << "\nprint_workers = 4\nqelprint = " << QELPRINT_PROGRAM << "\n"
            << more
            << "[carts]\nCART1 =\nCART2 =\nCART3 =\nCART4 =\nCART5 =\nCART6 =\nCART7 =\n"
               "CART8 =\nFAR = 192.0.2.1\n[pacs]\nhost = 127.0.0.1\nport = "
            << pacs.dicomPort()
            << "\nae_title = PACS\nretry_first_seconds = 1\nretry_most_seconds = 2\n"
               "[report]\npdf_folder = "
            << (dir.path() / "pdf").string() << "\noptions = " << kOptions << "\n"
            << tls;
        // The log is appended to, so after a restart the line of the first run is still there.
        // With one such line before, the wait is for the second.
        const std::size_t before = Count(Log(), "listening as QELNODE");
        node.Start({QELPRINT_NODE_PROGRAM, "--config", (dir.path() / "node.conf").string()}, log);
        // A failed ASSERT returns from this helper only, so the calling test carries on.
        ASSERT_TRUE(WaitFor(
            [&] {
                // The log line must appear first; then a DICOM echo as CART1 has to succeed. With
                // TLS the echo is left out, because echoscu is called here without TLS options.
                return Count(Log(), "listening as QELNODE") > before &&
                       (!tls.empty() ||
                        qelprt::test::RunProgram({"echoscu", "-aet", "CART1", "-aec", "QELNODE",
                                                  "127.0.0.1", std::to_string(port)})
                                .status == 0);
            },
            30))
            << Log();
    }
    std::string Log() const { return ReadAll(log); }

    // Copies of the cart's ECG, each a new SOP instance.
    std::vector<fs::path> Ecgs(int n, const std::string& name) {
        // copy_file throws if the target exists, so each call within a test needs its own `name`.
        std::vector<fs::path> files;
        // The -gin option makes the new SOP instance UIDs, without which the copies would count as
        // one object; -nb leaves no backup files.
        std::vector<std::string> args{"dcmodify", "-nb", "-gin"};
        for (int i = 0; i < n; ++i) {
            files.push_back(dir.path() / (name + std::to_string(i) + ".dcm"));
            fs::copy_file(kCart, files.back());
            args.push_back(files.back().string());
        }
        EXPECT_EQ(qelprt::test::RunProgram(args).status, 0) << "dcmodify (dcmtk)";
        return files;
    }

    // storescu as cart `ae`: its exit status (0 when every object was stored) and what it
    // said.
    qelprt::test::ProgramResult Send(const std::string& ae, const std::vector<fs::path>& files,
                                     const std::string& called = "QELNODE") {
        // The word after the script becomes $0 and the rest "$@", so file names need no quoting.
        // Error output is merged in because the tests search it for the responses that -v prints.
        std::vector<std::string> args{
            "sh",   "-c",        "exec storescu \"$@\" 2>&1", "storescu", "-v", "-aet", ae, "-aec",
            called, "127.0.0.1", std::to_string(port)};
        for (const fs::path& f : files) args.push_back(f.string());
        return qelprt::test::RunProgram(args);
    }

    // Asks for at least n, so a doubled report passes here; tests that care compare the exact
    // number afterwards. While the PACS is away its answer is a null JSON value, whose size is 0.
    bool Filed(std::size_t n, double seconds) {
        return WaitFor([&] { return pacs.Instances() >= n; }, seconds);
    }

    // The instances in the PACS, their tags as Orthanc reads them.
    std::vector<nlohmann::json> Reports() const {
        std::vector<nlohmann::json> tags;
        for (const auto& id : pacs.Get("/instances"))
            tags.push_back(pacs.Get("/instances/" + id.get<std::string>() + "/simplified-tags"));
        return tags;
    }
};

TEST_F(NodeWithPacs, AnEcgSentIsFiledInItsStudyWithTheReportQelprintMakes) {
    ASSERT_TRUE(pacs.Start()) << pacs.Log();
    StartNode();
    const auto reference = [&](const char* name) {
        const fs::path out = dir.path() / name;
        qelprt::test::RunProgram({QELPRINT_PROGRAM, kCart, "--formats", "1", "-o", out.string()});
        return PdfOfReport(out);
    };
    // The page shows the minute of printing, so one reference is made before the node's report and
    // one after it. If the first is made at 09:30:58 and the node prints at 09:31:01, only the
    // second can match.
    const std::string before = reference("before.dcm");
    const qelprt::test::ProgramResult sent = Send("CART1", {kCart});
    ASSERT_EQ(sent.status, 0) << sent.out;
    // An exit status of 0 says only that the node took the ECG; filing follows on its own, so it
    // has to be waited for.
    ASSERT_TRUE(Filed(1, 60)) << Log();
    const std::string after = reference("after.dcm");

    const std::vector<nlohmann::json> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    const nlohmann::json& r = reports[0];
    // Encapsulated PDF Storage, the class of the report and not of the ECG.
    EXPECT_EQ(r["SOPClassUID"], "1.2.840.10008.5.1.4.1.1.104.1");
    EXPECT_EQ(r["StudyInstanceUID"], kCartStudy);
    EXPECT_EQ(r["PatientID"], "642341");
    // The PDF in the PACS is the one qelprint FILE -o x.dcm writes (made in the same minute).
    const std::string id = pacs.Get("/instances")[0];
    const fs::path filed = dir.path() / "filed.dcm";
    std::ofstream(filed, std::ios::binary)
        << HttpGet(pacs.httpPort(), "/instances/" + id + "/file");
    const std::string pdf = PdfOfReport(filed);
    EXPECT_TRUE(WithoutCreationDate(pdf) == WithoutCreationDate(before) ||
                WithoutCreationDate(pdf) == WithoutCreationDate(after))
        << "the node's PDF differs from qelprint's";
    // The same PDF in the report folder, and a line of the log for each step.
    const std::string uid = "1.3.6.1.4.1.20029.40.20130125105919.5407.1.1";
    // The file is named after the ECG's UID, not the report's. It must match without cutting the
    // creation date, so it has to be the very PDF that was filed and not a second rendering.
    EXPECT_EQ(ReadAll(dir.path() / "pdf" / (uid + ".pdf")), pdf);
    const std::string lines = Log();
    EXPECT_NE(lines.find("CART1@127.0.0.1 patient 642341 ECG " + uid + ": received"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("CART1 ECG " + uid + ": report " + r["SOPInstanceUID"].get<std::string>() +
                         " filed in PACS"),
              std::string::npos)
        << lines;
    EXPECT_TRUE(fs::is_empty(spool / "ecg")) << "filed: the spool lets it go";
    EXPECT_TRUE(fs::is_empty(spool / "report"));
}

TEST_F(NodeWithPacs, AChineseNameReachesThePacsAsWritten) {
    ASSERT_TRUE(pacs.Start()) << pacs.Log();
    StartNode();
    const fs::path ecg = Ecgs(1, "gb")[0], name = dir.path() / "name";
    // The raw bytes go through a file, which keeps them clear of the command line's encoding.
    std::ofstream(name, std::ios::binary) << "\xD5\xC5\xC8\xFD";  // 张三 in GB18030
    // The character set has to be changed along with the name, since it tells readers how to
    // decode those bytes.
    ASSERT_EQ(qelprt::test::RunProgram({"dcmodify", "-nb", "-m", "(0008,0005)=GB18030", "-if",
                                        "(0010,0010)=" + name.string(), ecg.string()})
                  .status,
              0);
    ASSERT_EQ(Send("CART2", {ecg}).status, 0);
    ASSERT_TRUE(Filed(1, 60)) << Log();
    // Orthanc hands tags out as UTF-8, so the name is compared after its conversion from GB18030.
    EXPECT_EQ(Reports().at(0)["PatientName"], "张三");
}

TEST_F(NodeWithPacs, RefusesStrangersOtherObjectsAndBrokenEcgs) {
    ASSERT_TRUE(pacs.Start()) << pacs.Log();
    StartNode();
    // A cart not in the settings, one calling from another host, the wrong called AE title.
    EXPECT_NE(Send("NOBODY", {kCart}).status, 0);
    // FAR is in the settings, but with an address other than the loopback one this call comes
    // from.
    EXPECT_NE(Send("FAR", {kCart}).status, 0);
    EXPECT_NE(Send("CART1", {kCart}, "OTHER").status, 0);
    // An object of another SOP class finds no presentation context.
    const fs::path report = dir.path() / "report.dcm";
    // A report made by qelprint serves as the object of a foreign class.
    qelprt::test::RunProgram({QELPRINT_PROGRAM, kCart, "--formats", "1", "-o", report.string()});
    const qelprt::test::ProgramResult other = Send("CART1", {report});
    EXPECT_NE(other.out.find("No presentation context"), std::string::npos) << other.out;
    // An ECG whose waveform is cut short: a failure status with the reason, kept apart.
    const fs::path cut = Ecgs(1, "cut")[0];
    // The waveform data stays as it is; the number of samples is raised to 900000, far more than
    // the data holds.
    ASSERT_EQ(qelprt::test::RunProgram(
                  {"dcmodify", "-nb", "-m", "(5400,0100)[0].(003a,0010)=900000", cut.string()})
                  .status,
              0);
    const qelprt::test::ProgramResult broken = Send("CART1", {cut});
    EXPECT_NE(broken.out.find("Received Store Response (Error: CannotUnderstand)"),
              std::string::npos)
        << broken.out;
    std::vector<fs::path> kept;
    for (const auto& e : fs::directory_iterator(spool / "rejected")) kept.push_back(e.path());
    ASSERT_EQ(kept.size(), 2u) << "the object and why";
    const std::string lines = Log();
    EXPECT_NE(lines.find("NOBODY@127.0.0.1 refused: not a cart of the settings"), std::string::npos)
        << lines;
    EXPECT_NE(lines.find("refused: called AE title \"OTHER\""), std::string::npos) << lines;
    // Only the unreadable ECG is logged with a bracket after "refused"; the turned-away
    // associations have a colon there.
    EXPECT_EQ(Count(lines, ": refused ("), 1u) << lines;
    // Leaves time for a report filed by mistake to show up before the count is expected to be 0.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(pacs.Instances(), 0u);
    EXPECT_TRUE(fs::is_empty(spool / "ecg"));
}

TEST_F(NodeWithPacs, WhileThePacsIsAwayReportsWaitAndAreFiledOnceItIsBack) {
    // The PACS is not running yet, but its port was chosen when the fixture was made, so the
    // node's settings already point to where it will appear.
    StartNode();
    const std::vector<fs::path> ecgs = Ecgs(20, "ecg");
    ASSERT_EQ(Send("CART1", ecgs).status, 0);
    // Waits until a filing attempt has really failed, so that the retry is what delivers the
    // reports.
    ASSERT_TRUE(WaitFor([&] { return Log().find("not filed, again in") != std::string::npos; }, 60))
        << Log();
    ASSERT_TRUE(pacs.Start()) << pacs.Log();
    ASSERT_TRUE(Filed(20, 120)) << Log();
    // Retries come 1 to 2 seconds apart, so a second copy would have time to arrive.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::set<std::string> reports;
    for (const nlohmann::json& r : Reports())
        reports.insert(r["SOPInstanceUID"].get<std::string>());
    EXPECT_EQ(reports.size(), 20u) << "each report once";
    // Complements the set above: a report filed twice under one UID would still count once there,
    // but twice in the log.
    EXPECT_EQ(Count(Log(), " filed in PACS"), 20u);
}

TEST_F(NodeWithPacs, ANodeKilledAndStartedAgainLosesNothingAndDoublesNothing) {
    ASSERT_TRUE(pacs.Start()) << pacs.Log();
    StartNode();
    constexpr std::size_t kEcgs = 40;
    const std::vector<fs::path> ecgs = Ecgs(kEcgs, "ecg");
    // The cart sends them in one association; the node is killed under it. What the cart heard
    // no answer for it sends again to the node started again, as carts do.
    qelprt::test::ProgramResult first;
    // The thread writes `first`, which may be read only after join.
    std::thread cart([&] { first = Send("CART1", ecgs); });
    WaitFor([&] { return Count(Log(), ": received") >= 3; }, 60);
    node.Kill(SIGKILL);
    cart.join();
    // The files go out in order over one association, so the number of successes is also the index
    // of the first unanswered file: with 5 answers, sending resumes at ecgs[5].
    const std::size_t answered = Count(first.out, "Received Store Response (Success)");
    // If every file was answered, the kill interrupted nothing and the test would prove nothing.
    ASSERT_LT(answered, kEcgs) << "the kill came too late";
    StartNode();
    const std::vector<fs::path> unanswered(ecgs.begin() + static_cast<long>(answered), ecgs.end());
    // An ECG the node had stored but not yet answered arrives a second time here under the same
    // UID, and must still be filed once.
    EXPECT_EQ(Send("CART1", unanswered).status, 0) << Log();
    ASSERT_TRUE(Filed(kEcgs, 120)) << Log();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::set<std::string> ecgsFiled;
    for (const auto& e : fs::directory_iterator(spool / "filed"))
        ecgsFiled.insert(e.path().filename().string());
    EXPECT_EQ(ecgsFiled.size(), kEcgs);
    EXPECT_EQ(pacs.Instances(), kEcgs) << "nothing doubled";
}

TEST_F(NodeWithPacs, EightCartsAtOnce) {
    ASSERT_TRUE(pacs.Start()) << pacs.Log();
    StartNode();
    std::vector<std::thread> carts;
    std::atomic<int> failed{0};
    for (int c = 1; c <= 8; ++c) {
        // The copies are made on the main thread, under a prefix for each cart so that file names
        // do not clash. The thread then takes its own copy of the list, because this one ends with
        // the loop pass.
        const std::vector<fs::path> ecgs = Ecgs(QEL_ECGS_A_CART, "cart" + std::to_string(c) + "-");
        carts.emplace_back([&, c, ecgs] {
            if (Send("CART" + std::to_string(c), ecgs).status != 0) ++failed;
        });
    }
    for (std::thread& t : carts) t.join();
    // Read after the joins, when no cart can still add to it.
    EXPECT_EQ(failed, 0);
    ASSERT_TRUE(Filed(8 * QEL_ECGS_A_CART, 240)) << Log();
    EXPECT_EQ(pacs.Instances(), 8u * QEL_ECGS_A_CART);
}

TEST_F(NodeWithPacs, AFullSpoolRefusesNewEcgsSayingSo) {
    StartNode("spool_limit_mb = 1\n");  // the PACS away: what comes in stays
    // The six ECGs must together go past the 1 MB limit, so a smaller sample file would need more
    // copies.
    const std::vector<fs::path> ecgs = Ecgs(6, "ecg");
    const qelprt::test::ProgramResult r = Send("CART1", ecgs);
    EXPECT_NE(r.out.find("Refused: OutOfResources"), std::string::npos) << r.out;
    EXPECT_NE(Log().find("refused, the spool is full"), std::string::npos) << Log();
}

// Certificates of a CA of the test's own: the node's, a cart's, and a cart's of another CA.
void MakeCertificates(const fs::path& dir) {
    // The folder arrives as $0. Each pair such as stranger:other is split into a name and the CA
    // that signs it, so the node and the cart share one CA and the stranger has the other.
    const std::string script =
        "set -e; cd \"$0\"; s() { openssl \"$@\" 2>/dev/null; }; "
        "for ca in ca other; do s req -x509 -newkey rsa:2048 -nodes -keyout $ca.key -out $ca.pem "
        "-days 2 -subj /CN=$ca; done; "
        "for who in node:ca cart:ca stranger:other; do n=${who%:*}; ca=${who#*:}; "
        "s req -newkey rsa:2048 -nodes -keyout $n.key -out $n.csr -subj /CN=$n; "
        "s x509 -req -in $n.csr -CA $ca.pem -CAkey $ca.key -CAcreateserial -out $n.pem -days 2; "
        "done";
    ASSERT_EQ(qelprt::test::RunProgram({"sh", "-c", script, dir.string()}).status, 0) << "openssl";
}

TEST_F(NodeWithPacs, OverTlsOnlyCartsOfTheCartsCaAreServed) {
    const fs::path certs = dir.path() / "certs";
    fs::create_directories(certs);
    MakeCertificates(certs);
    ASSERT_TRUE(pacs.Start()) << pacs.Log();
    // With TLS settings, StartNode waits for the log line alone.
    StartNode("", "[tls]\ncertificate = " + (certs / "node.pem").string() +
                      "\nprivate_key = " + (certs / "node.key").string() +
                      "\ncarts_ca = " + (certs / "ca.pem").string() + "\n");
    // Every sender trusts the node's CA through +cf and calls as CART1, so a stranger's failure
    // comes from its own certificate and not from doubt about the node.
    const auto sendAs = [&](const char* who) {
        return qelprt::test::RunProgram(
            {"storescu", "+tls", (certs / (std::string(who) + ".key")).string(),
             (certs / (std::string(who) + ".pem")).string(), "+cf", (certs / "ca.pem").string(),
             "-aet", "CART1", "-aec", "QELNODE", "127.0.0.1", std::to_string(port), kCart});
    };
    // The same call succeeds in the tests without TLS, so here the missing encryption alone makes
    // it fail.
    EXPECT_NE(Send("CART1", {kCart}).status, 0) << "plain TCP";
    EXPECT_NE(sendAs("stranger").status, 0) << "a certificate of another CA";
    ASSERT_EQ(sendAs("cart").status, 0) << Log();
    ASSERT_TRUE(Filed(1, 60)) << Log();
    EXPECT_NE(Log().find("(TLS)"), std::string::npos);
}

}  // namespace
}  // namespace qelnode::test
