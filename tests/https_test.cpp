// HTTPS: the server's certificate is verified, chain and host name.
#include "certificates.h"
#include "exchange_fixture.h"

namespace {

struct HttpsCase {
    const char* name;
    const test_server::TlsFiles TestCertificates::*files;
    bool trustTestCa;
    int code;
};

}  // namespace

TEST_F(ExchangeTest, HttpsVerifiesTheServer)
{
    const TestCertificates& certificates = testCertificates();
    const HttpsCase cases[] = {
        {"signed by a trusted CA", &TestCertificates::signedForLoopback, true, 200},
        {"self-signed", &TestCertificates::selfSigned, false, -CURLE_PEER_FAILED_VERIFICATION},
        {"signed, CA not trusted", &TestCertificates::signedForLoopback, false,
         -CURLE_PEER_FAILED_VERIFICATION},
        {"for another host name", &TestCertificates::signedForOtherHost, true,
         -CURLE_PEER_FAILED_VERIFICATION},
    };
    for (const HttpsCase& c : cases) {
        SCOPED_TRACE(c.name);
        curl_easy_cleanup(curl);  // a CA set for one case stays on its handle
        api->initCurl(curl);
        test_server::HttpServer https(&(certificates.*c.files));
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
