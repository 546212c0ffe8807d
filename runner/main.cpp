// rest_api_runner: drives the plugin as the host does, against any server.
// This file reads the command line, loads the file and the plugin, and hands
// over to the mode asked for.
#include "config.h"
#include "config_warnings.h"
#include "declared_settings.h"
#include "dry_run.h"
#include "exit_status.h"
#include "host_check.h"
#include "options.h"
#include "rest_api.h"
#include "run_cycles.h"
#include "sample_config.h"
#include "standard_output.h"
#include "virel_stand_in.h"

#include <QCoreApplication>
#include <QPluginLoader>

namespace {

// The file read and checked against the plugin's declaration: every mistake
// of the file at once, or the plugin that cannot be loaded.
int run(const Options& options)
{
    // The file's mistakes gather in errors and are not printed yet, so that they can come out
    // together with what the plugin's declaration shows to be wrong.
    RunnerConfig config;
    bool noInput = false;
    QStringList errors = loadConfig(options.config, config, options.address, &noInput);
    // Input that cannot be taken at all ends the run here with its own status, before the plugin
    // is loaded.
    if (noInput) {
        complain(errors);
        return ExitNoInput;
    }
    for (const QString& name : config.mappedItems) virel_stand_in::addMapping(name);

    virel_stand_in::setEchoFrom(options.verbose ? virel_stand_in::Level::Debug
                                                : virel_stand_in::Level::Warning);
    const QString path = options.plugin.isEmpty() ? defaultPlugin() : options.plugin;
    QPluginLoader loader(path);
    // qobject_cast gives null for a null instance too, so a failed load and a library without the
    // interface both end below; isLoaded() tells them apart for the message.
    VirelInterface* plugin = qobject_cast<VirelInterface*>(loader.instance());
    if (!plugin) {
        complain(errors);
        complain("cannot load the plugin " + path + ": " +
                 (loader.isLoaded() ? QStringLiteral("not a Virel Connect plugin")
                                    : loader.errorString()));
        return ExitUnavailable;
    }
    Logger::level = options.level;
    // Cleared just before init(), so that the list read after it holds what this init() declared.
    // From init() on, both ways out call stopPlugin().
    virel_stand_in::clearDeclarations();
    plugin->init();
    const QList<virel_stand_in::Declaration> declared = virel_stand_in::declarations();
    if (declared.isEmpty()) {
        complain(errors);
        complain("the plugin " + path + " declared no settings");
        plugin->stopPlugin();
        return ExitUnavailable;
    }
    // The last declaration counts if init() makes several. The reference points into declared,
    // which lives to the end of the function.
    const virel_stand_in::Declaration& d = declared.last();
    const QString file = displayName(options.config);
    for (QString error : checkSettings(config.batch, d.itemSettings, d.deviceSettings))
        errors << error.prepend(file + ": ");
    inFileOrder(errors, config, file + ": ");
    // This status stands for a wrong file and for denied warnings alike; only a run that really
    // starts replaces it.
    int status = ExitConfig;
    if (errors.isEmpty()) {
        QStringList warnings = configWarnings(config, options, file);
        if (options.level == 0)
            warnings << "warning: --log-level 0: libcurl traces every transfer on standard error "
                        "as it is, credentials and bodies unredacted";
        complain(shownWarnings(warnings));
        // The warnings have been shown by now, and the one for --log-level 0 counts: with
        // --deny-warnings it alone stops the run, as "1 warning, nothing was sent".
        if (options.denyWarnings && !warnings.isEmpty()) {
            complain(QStringLiteral("--deny-warnings: %1 warning%2, nothing was sent")
                         .arg(warnings.size())
                         .arg(warnings.size() == 1 ? "" : "s"));
        } else {
            // Defaults go in only after the checks and warnings, which therefore judge the
            // settings as the file gives them.
            applyDefaults(config.batch, d.itemSettings, d.deviceSettings);
            status = options.mode == Options::DryRun ? runDryRun(*plugin, config, options)
                                                     : runCycles(*plugin, config, options);
        }
    } else {
        complain(errors);
    }
    plugin->stopPlugin();
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    holdStandardStreams();
    // Needed before parseOptions() and helpText(): the plugin's default place is worked out from
    // the application's directory, which Qt knows through this object.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(REST_API_VERSION));
    Options options;
    if (const QString error = parseOptions(app.arguments(), options); !error.isEmpty()) {
        complain(error + "; see --help");
        return ExitUsage;
    }
    // The modes that only print keep this status; finishOutput() still turns it into ExitOutput if
    // a write failed.
    int status = ExitResultTrue;
    switch (options.mode) {
    case Options::Help: print(helpText()); break;
    case Options::Version: print(QStringLiteral("rest_api_runner " REST_API_VERSION "\n")); break;
    case Options::SampleConfig: print(sampleConfig()); break;
    case Options::CheckHost: status = checkHost(options); break;
    case Options::Cycles:
    case Options::DryRun: status = run(options); break;
    }
    return finishOutput(status);
}
