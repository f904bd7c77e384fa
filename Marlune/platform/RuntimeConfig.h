#pragma once
// Build settings that are keys, tokens and endpoints: read once from marlune.conf in the config
// folder, then overridden by environment variables. Every value is empty unless configured, and a
// feature without its value must report a clear error. Values are secrets: never log them.
//
// marlune.conf holds `key = value` lines; '#' starts a comment line; whitespace around key and
// value is dropped. The environment variable of a key is MARLUNE_ + the key in upper snake case:
// apiBaseURL -> MARLUNE_API_BASE_URL, serviceAPIKey -> MARLUNE_SERVICE_API_KEY.

#include <QHash>
#include <QProcessEnvironment>
#include <QString>

namespace marlune::app {

class RuntimeConfig {
public:
    // Known keys (others may be read with value()).
    static constexpr auto kApiBaseURL = "apiBaseURL";       // https:// base of the service API
    static constexpr auto kServiceAPIKey = "serviceAPIKey"; // its X-API-Key value
    static constexpr auto kFeedbackKey = "feedbackKey";     // error-log upload key
    static constexpr auto kLyricsToken = "lyricsToken";
    static constexpr auto kPersonalServerUser = "personalServerUser"; // fallback login of the
    static constexpr auto kPersonalServerPass = "personalServerPass"; // personal media server
    static constexpr auto kUpdateFeedURL = "updateFeedURL";

    RuntimeConfig() = default;
    // Reads `confPath` (missing file = no values) and overrides from `env`.
    RuntimeConfig(const QString &confPath, const QProcessEnvironment &env);

    // The process-wide configuration, loaded on first use from configDir()/marlune.conf and the
    // process environment. Thread-safe; tests may replace it with setShared().
    static const RuntimeConfig &shared();
    static void setShared(RuntimeConfig config);

    QString value(const QString &key) const;
    bool has(const QString &key) const { return !value(key).isEmpty(); }

    QString apiBaseURL() const { return value(QLatin1String(kApiBaseURL)); }
    QString serviceAPIKey() const { return value(QLatin1String(kServiceAPIKey)); }

    static QString environmentName(const QString &key);

private:
    QHash<QString, QString> values_;
    QProcessEnvironment env_;
};

} // namespace marlune::app
