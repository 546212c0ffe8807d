// HTTPS: the server's certificate is verified, chain and host name.
#include "certificates.h"
#include "exchange_fixture.h"
#include "file_opens.h"

namespace {

struct HttpsCase {
    const char* name;
    const test_server::TlsFiles* files;
    bool trustTestCa;
    int code;
};

}  // namespace

TEST_F(ExchangeTest, HttpsVerifiesTheServer)
{
    const TestCertificates& certificates = testCertificates();
    const HttpsCase cases[] = {
        {"signed by a trusted CA", &certificates.signedForLoopback, true, 200},
        {"self-signed", &certificates.selfSigned, false, -CURLE_PEER_FAILED_VERIFICATION},
        {"signed, CA not trusted", &certificates.signedForLoopback, false,
         -CURLE_PEER_FAILED_VERIFICATION},
        {"for another host name", &certificates.signedForOtherHost, true,
         -CURLE_PEER_FAILED_VERIFICATION},
    };
    for (const HttpsCase& c : cases) {
        SCOPED_TRACE(c.name);
        curl_easy_cleanup(curl);  // a CA set for one case stays on its handle
        api->initCurl(curl);
        test_server::HttpServer https(c.files);
        curl_boundary::trustCa(c.trustTestCa ? certificates.caFile : "");  // "": the system CAs
        https.route("/secure", {200, "secret reply"});
        device.address = q(https.url());
        item.settings["endpoint"] = "/secure";
        const Outcome o = run("{\"a\": 1}");
        EXPECT_EQ(o.code, c.code);
        if (c.code == 200) {
            EXPECT_EQ(o.response, "secret reply");
            ASSERT_EQ(https.requests().size(), 1u);
            EXPECT_EQ(https.requests()[0].body, "{\"a\": 1}");
        } else {
            EXPECT_EQ(o.result, curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION));
            EXPECT_EQ(o.response, "");
            EXPECT_TRUE(https.requests().empty());
        }
    }
}

// libcurl keeps a parsed CA store with its handle only when no CA directory
// is set; a handle clears the directory where the bundle can be read, and
// keeps libcurl's defaults otherwise.
TEST_F(ExchangeTest, CaDirectoryClearedOnlyBesideAReadableBundle)
{
    struct Case {
        const char* name;
        const char* bundle;  // nullptr: libcurl's own
        bool cleared;
    };
    const std::string caFile = testCertificates().caFile;
    const Case cases[] = {
        {"libcurl's own bundle", nullptr, true},
        {"a readable bundle", caFile.c_str(), true},
        {"a bundle that is missing", "/nonexistent/ca-certificates.crt", false},
        {"a directory in the bundle's place", "/etc/ssl/certs", false},
        {"no bundle at all", "", false},
    };
    server.route("/x", {200, "ok"});
    item.settings["endpoint"] = "/x";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        curl_boundary::reset();
        if (c.bundle) curl_boundary::nameDefaultBundle(c.bundle);
        curl_easy_cleanup(curl);
        api->initCurl(curl);
        EXPECT_EQ(run("").code, 200);
        const auto texts = curl_boundary::performs().back().texts;
        EXPECT_EQ(texts.count(CURLOPT_CAPATH), c.cleared ? 1u : 0u);
        if (c.cleared) {
            EXPECT_EQ(texts.at(CURLOPT_CAPATH), "");
        }
    }
}

// The CA bundle is parsed once per cycle, not once per request, and trust
// is what it was: a server the bundle vouches for is reached, others not.
TEST_F(ExchangeTest, HttpsCycleReadsTheBundleOnce)
{
    const TestCertificates& certificates = testCertificates();
    struct Case {
        const char* name;
        const test_server::TlsFiles* files;
        bool reached;
    };
    const Case cases[] = {
        {"signed by the bundle's CA", &certificates.signedForLoopback, true},
        {"self-signed", &certificates.selfSigned, false},
        {"for another host name", &certificates.signedForOtherHost, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_server::HttpServer https(c.files);
        https.route("/in", {200, "stored"});
        QList<BatchItem> items;
        for (int i = 0; i < 100; ++i) items << BatchItem{"item", "/in", QString::number(i), {}};
        LogList list = makeBatch(q(https.url()) + "/", items);
        curl_boundary::reset();
        curl_boundary::trustCa(certificates.caFile);
        file_opens::reset();
        EXPECT_EQ(plugin->writeData(&list), c.reached);
        EXPECT_EQ(https.requests().size(), c.reached ? 100u : 0u);
        EXPECT_EQ(file_opens::count(certificates.caFile), 1);
        if (!c.reached) {
            EXPECT_EQ(list.device.lastError, curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION));
        }
    }
}
