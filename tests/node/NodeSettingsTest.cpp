/*
 * Runs the node's settings reader, its spool and its check of received objects against real files
 * in temporary folders. The settings tests pass a file through ReadNodeSettings and compare the
 * resulting fields, or the exception's text; AllowedCart is then asked about carts from the same
 * settings. The spool test takes one UID from received through reported to filed, then opens a
 * second Spool on the same folder, so that what this one finds can only come from disk.
 */
#include <gtest/gtest.h>

#include "NodeSettings.h"
#include "Spool.h"
#include "StoreScp.h"
#include "support/TempDir.h"

namespace qelnode {
namespace {

namespace fs = std::filesystem;

TEST(NodeSettings, ReadsEverySectionAndTheCartsWithTheirHosts) {
    qelprt::test::TempDir dir;
    const fs::path file = dir.Write("node.conf",
                                    "[node]\nae_title = WARD3\nport = 11112\nmax_associations = 4\n"
                                    "spool = /srv/spool\nspool_limit_mb = 100\n"
                                    "[carts]\nCART1 =\nCART2 = 10.0.0.5 10.0.0.6\n"
                                    "[pacs]\nhost = pacs.local\nport = 4242\nae_title = ARCHIVE\n"
                                    "retry_first_seconds = 2\nretry_most_seconds = 60\n"
                                    "[report]\npdf_folder = /srv/pdf\nprinter = ward3\n"
                                    "options = --formats 1  --filter muscle\n");
    const NodeSettings s = ReadNodeSettings(file);
    EXPECT_EQ(s.aeTitle, "WARD3");
    EXPECT_EQ(s.maxAssociations, 4);
    // The file gives megabytes and the field holds bytes, with 1024 * 1024 to the megabyte: 100
    // becomes 104857600.
    EXPECT_EQ(s.spoolLimitBytes, 100u << 20);
    EXPECT_EQ(s.pacsAeTitle, "ARCHIVE");
    EXPECT_EQ(s.pacsPort, 4242);
    // The file has two spaces before --filter; a run of blanks separates options once and yields
    // no empty one.
    EXPECT_EQ(s.options, (std::vector<std::string>{"--formats", "1", "--filter", "muscle"}));
    EXPECT_NE(AllowedCart(s, "CART1", "192.168.1.1"), nullptr) << "no hosts: any";
    EXPECT_NE(AllowedCart(s, "CART2", "10.0.0.6"), nullptr);
    EXPECT_EQ(AllowedCart(s, "CART2", "10.0.0.7"), nullptr) << "another host";
    EXPECT_EQ(AllowedCart(s, "CART3", "10.0.0.5"), nullptr) << "not a cart";
    EXPECT_EQ(AllowedCart(s, "cart1", "10.0.0.5"), nullptr) << "AE titles are exact";
}

// The example the package ships is a settings file the node takes.
TEST(NodeSettings, TheShippedExampleIsUsable) {
    const NodeSettings s = ReadNodeSettings(QEL_NODE_EXAMPLE);
    EXPECT_EQ(s.carts.size(), 2u);
    EXPECT_EQ(s.spool, "/var/lib/qelprint-node/spool");
    EXPECT_EQ(s.options,
              (std::vector<std::string>{"--formats", "012345", "--filter", "diagnostic"}));
    EXPECT_TRUE(s.certificate.empty()) << "plain TCP until TLS is set up";
}

TEST(NodeSettings, RefusesWhatItCannotUseNamingTheKey) {
    qelprt::test::TempDir dir;
    // Each pair is a file's text and a fragment its error must contain. Nearly all texts name a
    // cart, so that the "names no cart" error cannot stand in for the one expected.
    const std::pair<const char*, const char*> cases[] = {
        {"[carts]\nC =\n[node]\nprot = 104\n", "[node] prot: no such setting"},
        {"[carts]\nC =\n[node]\nport = 70000\n", "[node] port: \"70000\" is not a whole number"},
        {"[carts]\nC =\n[node]\nport = 10x\n", "is not a whole number from 1 to 65535"},
        {"[carts]\nC =\n[pacs]\nae_title = A_TITLE_LONGER_THAN_16\n", "1 to 16 characters"},
        {"[carts]\nBAD\\AE =\n", "no backslash"},
        {"[node]\nport = 104\n", "[carts] names no cart"},
        {"[carts]\nC =\n[pacs]\nretry_first_seconds = 10\nretry_most_seconds = 5\n",
         "retry_most_seconds is less than retry_first_seconds"},
        {"[carts]\nC =\n[tls]\ncertificate = /etc/node.pem\n",
         "needs certificate, private_key and carts_ca together"},
        {"[carts]\nC =\nthis is no ini line\n", ":3: not INI text"},
    };
    for (const auto& [text, message] : cases) {
        const fs::path file = dir.Write("node.conf", text);
        try {
            ReadNodeSettings(file);
            // This records a failure without throwing, so the catch below does not swallow it and
            // the remaining cases still run.
            ADD_FAILURE() << "taken: " << text;
        } catch (const SettingsError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(ReadNodeSettings(dir.path() / "missing.conf"), SettingsError);
}

// Only a UID names a file in the spool: nothing a cart sends can reach outside it.
TEST(Spool, OnlyUidsNameFiles) {
    for (const char* uid : {"1.2.840.10008.1", "2.25.329800735698586629295641978511506172918", "0"})
        EXPECT_TRUE(IsSafeUid(uid)) << uid;
    // The last UID has only digits and dots but is 67 characters long, over DICOM's limit of 64.
    for (const char* uid : {"", "../1.2", "1..2", ".1.2", "1.2.", "1.2/3", "1.2 3", "1.2\n",
                            "1.2.840.10008.1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17.18.19.20.21"})
        EXPECT_FALSE(IsSafeUid(uid)) << uid;
}

TEST(Spool, HoldsWholeFilesAndForgetsWhatWasHalfReceived) {
    qelprt::test::TempDir dir;
    {
        Spool spool(dir.path() / "spool", 1 << 20);
        const fs::path part = spool.NewIncoming();
        spool.WriteWhole(spool.Ecg("1.2.3"), "ecg");
        // The temporary stream closes at the end of this statement, so the partial file is on disk
        // before the lists are read.
        std::ofstream(part) << "half";
        EXPECT_EQ(spool.EcgsToPrint(), std::vector<std::string>{"1.2.3"});
        EXPECT_TRUE(spool.Known("1.2.3"));
        // Storing the report is what moves the UID from the list to print to the list to file; no
        // separate call marks it.
        spool.WriteWhole(spool.Report("1.2.3"), "report");
        EXPECT_TRUE(spool.EcgsToPrint().empty()) << "reported";
        EXPECT_EQ(spool.ReportsToFile(), std::vector<std::string>{"1.2.3"});
        spool.Finish("1.2.3");
        EXPECT_TRUE(spool.ReportsToFile().empty());
        EXPECT_TRUE(spool.Known("1.2.3")) << "filed: a second copy is no new ECG";
    }
    // The first Spool is gone by now, as after a restart. Opening the folder empties incoming, and
    // the limit drops to 10 bytes, which the 19 bytes written below exceed.
    Spool again(dir.path() / "spool", 10);
    EXPECT_TRUE(fs::is_empty(dir.path() / "spool" / "incoming"));
    EXPECT_FALSE(again.Full());
    again.WriteWhole(again.Ecg("4.5"), "more than ten bytes");
    EXPECT_TRUE(again.Full());
}

TEST(StoreScp, ReceivedObjectsAreJudgedAsQelprintReadsThem) {
    qelprt::test::TempDir dir;
    const std::string cart = std::string(QEL_FORMATS_DIR) + "/mortara-anonymous.dcm";
    const std::string uid = "1.3.6.1.4.1.20029.40.20130125105919.5407.1.1";
    EXPECT_EQ(CheckReceivedEcg(cart, uid).status, 0u) << CheckReceivedEcg(cart, uid).reason;
    EXPECT_EQ(CheckReceivedEcg(cart, uid).patientId, "642341");
    const Verdict other = CheckReceivedEcg(cart, "1.2.3");
    // DICOM's C-STORE status for a data set that does not match; 0xC000 below is the one for data
    // that cannot be understood.
    EXPECT_EQ(other.status, 0xA900u);
    EXPECT_EQ(other.reason, "the data set's SOP Instance UID is not the command's");
    // The letters DICM open this file, whereas a DICOM file has them after a 128-byte preamble.
    const fs::path junk = dir.Write("junk.dcm", "DICM? no");
    EXPECT_EQ(CheckReceivedEcg(junk.string(), uid).status, 0xC000u);
}

}  // namespace
}  // namespace qelnode
