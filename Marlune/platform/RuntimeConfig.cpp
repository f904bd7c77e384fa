/*
 * Reads key=value settings from a text file, lets environment variables override them, and serves
 * lookups from the merged result. The constructor does the merge once; later edits to the file are
 * not seen by that object. One process-wide instance is built on first use, or put in place by
 * setShared(), with a mutex guarding both paths.
 */
#include "Marlune/platform/RuntimeConfig.h"

#include "Marlune/platform/Paths.h"

#include <QFile>
#include <QMutex>

#include <optional>

namespace marlune::app {

namespace {

QMutex &sharedLock() {
    static QMutex lock;
    return lock;
}

std::optional<RuntimeConfig> &sharedSlot() {
    static std::optional<RuntimeConfig> slot;
    return slot;
}

} // namespace

RuntimeConfig::RuntimeConfig(const QString &confPath, const QProcessEnvironment &env) {
    QFile file(confPath);
    if (file.open(QIODevice::ReadOnly)) {
        const auto lines = QString::fromUtf8(file.readAll()).split(u'\n');
        for (const QString &raw : lines) {
            const QString line = raw.trimmed();
            if (line.isEmpty() || line.startsWith(u'#')) continue;
            const auto eq = line.indexOf(u'=');
            // Skips lines with no "=" or no key before it. Only the first "=" splits, so "a=b=c"
            // stores "b=c" under "a"; a repeated key keeps its last value.
            if (eq <= 0) continue;
            values_.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
        }
    }
    // Environment overrides: any key we know from the file plus the built-in ones.
    QStringList keys = values_.keys();
    for (const char *k : {kApiBaseURL, kServiceAPIKey, kFeedbackKey, kLyricsToken, kPersonalServerUser,
                          kPersonalServerPass, kUpdateFeedURL})
        keys << QLatin1String(k);
    for (const QString &key : keys) {
        const QString name = environmentName(key);
        // Tests presence, not content: a variable set to an empty string still replaces the file's
        // value.
        if (env.contains(name)) values_.insert(key, env.value(name).trimmed());
    }
    // Kept so value() can still find variables for keys that were neither in the file nor in the
    // list above.
    env_ = env;
}

const RuntimeConfig &RuntimeConfig::shared() {
    QMutexLocker locker(&sharedLock());
    auto &slot = sharedSlot();
    if (!slot) slot.emplace(paths::configDir() + u"/marlune.conf", QProcessEnvironment::systemEnvironment());
    return *slot;
}

void RuntimeConfig::setShared(RuntimeConfig config) {
    QMutexLocker locker(&sharedLock());
    sharedSlot() = std::move(config);
}

QString RuntimeConfig::value(const QString &key) const {
    const auto it = values_.constFind(key);
    if (it != values_.constEnd()) return *it;
    const QString name = environmentName(key);
    return env_.contains(name) ? env_.value(name).trimmed() : QString();
}

QString RuntimeConfig::environmentName(const QString &key) {
    // camelCase with acronyms -> UPPER_SNAKE: apiBaseURL -> API_BASE_URL, serviceAPIKey -> SERVICE_API_KEY.
    QString out = QStringLiteral("MARLUNE_");
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QChar c = key.at(i);
        if (c.isUpper() && i > 0) {
            const bool prevLower = key.at(i - 1).isLower() || key.at(i - 1).isDigit();
            const bool nextLower = i + 1 < key.size() && key.at(i + 1).isLower();
            // The second case ends an acronym: in "serviceAPIKey", "K" follows "I" and precedes
            // "e", so it gets an underscore, while "P" and "I" do not.
            if (prevLower || (key.at(i - 1).isUpper() && nextLower)) out += u'_';
        }
        out += c.toUpper();
    }
    return out;
}

} // namespace marlune::app
