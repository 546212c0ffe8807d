/*
 * Runs the openssl program in a temporary folder to make a CA, two server certificates signed by
 * it and one self-signed certificate, then hands out their paths. The first call of
 * testCertificates does all the work and later calls return the same paths. The CA has to come
 * first, because signing reads ca.pem and ca.key from that folder.
 */
#include "certificates.h"

#include <QProcess>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

void openssl(const QString& dir, const QStringList& arguments)
{
    QProcess process;
    // The arguments name their files without a folder, so they resolve against this one.
    process.setWorkingDirectory(dir);
    process.start(QStringLiteral(OPENSSL_PROGRAM), arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        throw std::runtime_error("openssl failed: " + process.readAllStandardError().toStdString());
}

void serverCertificate(const QString& dir, const QString& name, const QString& san)
{
    openssl(dir, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-subj",
                  "/CN=" + name, "-out", name + ".csr"});
    // openssl x509 -req does not copy extensions from the request by default, so the alternative
    // name goes into a file that the signing step reads.
    QFile ext(dir + "/" + name + ".ext");
    ext.open(QIODevice::WriteOnly);
    ext.write(("subjectAltName=" + san + "\n").toUtf8());
    ext.close();
    openssl(dir,
            {"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
             "-CAcreateserial", "-days", "2", "-extfile", name + ".ext", "-out", name + ".pem"});
}

TestCertificates make()
{
    // QTemporaryDir deletes its folder when destroyed; being static, it outlives this call and the
    // returned paths stay usable.
    static QTemporaryDir temporary;
    const QString dir = temporary.path();
    openssl(dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-subj",
                  "/CN=Test CA", "-days", "2", "-out", "ca.pem"});
    serverCertificate(dir, "loopback", "IP:127.0.0.1,DNS:localhost");
    serverCertificate(dir, "other", "DNS:other.example");
    openssl(dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "self.key", "-subj",
                  "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-days", "2", "-out",
                  "self.pem"});
    const std::string d = dir.toStdString() + "/";
    TestCertificates c;
    c.dir = d;
    c.caFile = d + "ca.pem";
    c.signedForLoopback = {d + "loopback.pem", d + "loopback.key"};
    c.signedForOtherHost = {d + "other.pem", d + "other.key"};
    c.selfSigned = {d + "self.pem", d + "self.key"};
    return c;
}

}  // namespace

const TestCertificates& testCertificates()
{
    static const TestCertificates certificates = make();
    return certificates;
}
