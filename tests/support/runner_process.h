// rest_api_runner as a user starts it: a process with arguments and a
// configuration file, and what it printed and exited with.
#pragma once

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

struct RunnerRun {
    int exitCode = -1;  // -1: it crashed or did not end in time
    QString out, err;
};

// `environment`: variables set (or, empty, removed) for the runner alone;
// `directory`: the working directory it starts in (empty: the test's).
inline RunnerRun runRunner(const QStringList& arguments, int timeoutMs = 60000,
                           const QMap<QString, QString>& environment = {},
                           const QString& directory = {})
{
    QProcess runner;
    runner.setWorkingDirectory(directory);
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    for (auto it = environment.begin(); it != environment.end(); ++it)
        it.value().isEmpty() ? variables.remove(it.key()) : variables.insert(it.key(), it.value());
    runner.setProcessEnvironment(variables);
    runner.start(QStringLiteral(REST_API_RUNNER_PATH), arguments);
    runner.closeWriteChannel();
    const bool ended = runner.waitForFinished(timeoutMs);
    return {ended && runner.exitStatus() == QProcess::NormalExit ? runner.exitCode() : -1,
            QString::fromUtf8(runner.readAllStandardOutput()),
            QString::fromUtf8(runner.readAllStandardError())};
}

// The output with each time figure ("12 ms") written "#", its cell as wide
// as before, so that a table compares whole.
inline QString withoutTimes(QString out)
{
    static const QRegularExpression time(QStringLiteral("( *)(\\d+) ms\\b"));
    QString shown;
    int done = 0;
    for (auto it = time.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        shown += out.midRef(done, m.capturedStart() - done);
        shown += QString(m.capturedLength(1) + m.capturedLength(2) - 1, QLatin1Char(' ')) +
                 QStringLiteral("# ms");
        done = m.capturedEnd();
    }
    return shown + out.midRef(done);
}

// What python3-jsonschema finds wrong with JSON Lines against the runner's
// published output schema; empty when every line holds.
inline QString outputSchemaErrors(const QString& lines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lines.jsonl"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(lines.toUtf8());
    file.close();
    QProcess check;
    check.start(QStringLiteral("python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import json, sys, jsonschema\n"
                                "schema = json.load(open(sys.argv[1]))\n"
                                "for line in open(sys.argv[2]):\n"
                                "    jsonschema.validate(json.loads(line), schema)\n"),
                 QStringLiteral(REST_API_OUTPUT_SCHEMA), path});
    if (!check.waitForFinished(30000)) return QStringLiteral("the check did not end");
    return check.exitCode() == 0 ? QString() : QString::fromUtf8(check.readAllStandardError());
}

// Configuration files in a directory of their own.
class ConfigFiles {
public:
    // Readable by its owner alone, as a file with credentials must be.
    QString write(const QString& name, const QByteArray& text)
    {
        QFile file(dir_.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        file.write(text);
        return file.fileName();
    }

    // One device at `address` with `deviceSettings` (a JSON object) and the
    // given items (JSON objects, comma-separated).
    QString batch(const QString& address, const QByteArray& deviceSettings, const QByteArray& items,
                  const QString& name = QStringLiteral("batch.json"))
    {
        return write(name, "{\"device\": {\"address\": \"" + address.toUtf8() +
                               "\", \"settings\": " + deviceSettings + "}, \"items\": [" + items +
                               "]}");
    }

    QString path(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};
