/*
 * Checks how RuntimeConfig turns setting names into environment variable names, and how it
 * combines a "key = value" file with an environment passed to it. Each test writes its own file in
 * a temporary folder and passes its own QProcessEnvironment, so the variables of the machine
 * running it play no part.
 */
#include "Marlune/platform/RuntimeConfig.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace marlune::app;

// A run of capitals counts as one word, and its last capital starts the next word if a small
// letter follows: serviceAPIKey splits into service, API and Key.
TEST(RuntimeConfig, EnvironmentNamesAreUpperSnakeCase) {
    const std::pair<const char *, const char *> cases[] = {
        {"apiBaseURL", "MARLUNE_API_BASE_URL"},
        {"serviceAPIKey", "MARLUNE_SERVICE_API_KEY"},
        {"lyricsToken", "MARLUNE_LYRICS_TOKEN"},
        {"updateFeedURL", "MARLUNE_UPDATE_FEED_URL"},
    };
    for (const auto &[key, env] : cases)
        EXPECT_EQ(RuntimeConfig::environmentName(QLatin1String(key)), QLatin1String(env)) << key;
}

TEST(RuntimeConfig, ReadsTheFileAndLetsTheEnvironmentOverrideIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("marlune.conf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# build settings\n"
               "apiBaseURL = https://api.example.test\n"
               "serviceAPIKey=abc=def\n"
               "not a setting line\n"
               "  lyricsToken =   tok  \n");
    // Closing writes out QFile's buffer; without it the config could read an empty file.
    file.close();

    QProcessEnvironment env;
    env.insert(QStringLiteral("MARLUNE_SERVICE_API_KEY"), QStringLiteral("from-env"));
    env.insert(QStringLiteral("MARLUNE_FEEDBACK_KEY"), QStringLiteral("fb"));
    // Spaces around keys and values are dropped, and the line without "=" is skipped. feedbackKey
    // is set only in the environment, so variables add settings as well as replace them.
    const RuntimeConfig config(path, env);
    EXPECT_EQ(config.apiBaseURL(), QStringLiteral("https://api.example.test"));
    EXPECT_EQ(config.serviceAPIKey(), QStringLiteral("from-env"));
    EXPECT_EQ(config.value(QStringLiteral("lyricsToken")), QStringLiteral("tok"));
    EXPECT_EQ(config.value(QStringLiteral("feedbackKey")), QStringLiteral("fb"));
    EXPECT_FALSE(config.has(QStringLiteral("updateFeedURL")));

    const RuntimeConfig withoutFile(dir.filePath(QStringLiteral("missing.conf")), QProcessEnvironment());
    EXPECT_TRUE(withoutFile.apiBaseURL().isEmpty());
    EXPECT_TRUE(RuntimeConfig().serviceAPIKey().isEmpty());
}

TEST(RuntimeConfig, AValueWithAnEqualsSignKeepsEverythingAfterTheFirst) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("marlune.conf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("serviceAPIKey=abc=def\n");
    file.close();
    // The empty environment leaves the file as the only source, so "abc=def" can come from nowhere
    // else.
    EXPECT_EQ(RuntimeConfig(path, {}).serviceAPIKey(), QStringLiteral("abc=def"));
}
