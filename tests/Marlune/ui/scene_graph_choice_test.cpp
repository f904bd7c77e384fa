// The scene graph choice asks a probe program for the OpenGL renderer once per driver fingerprint
// and remembers the answer; the app's own process never loads the driver for it.
#include "Marlune/ui/SceneGraphChoice.h"

#include "TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const char *const kSteering[] = {"QT_QUICK_BACKEND", "QSG_RHI_BACKEND", "LIBGL_ALWAYS_SOFTWARE",
                                 "QT_QPA_UPDATE_IDLE_TIME"};

// A stand-in probe: prints $FAKE_RENDERER and exits with $FAKE_EXIT, counting its runs in a file.
class SceneGraphChoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QFile script(probe());
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho run >> \"$FAKE_RUNS\"\nprintf '%s\\n' \"$FAKE_RENDERER\"\nexit "
                     "\"${FAKE_EXIT:-0}\"\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("FAKE_RUNS", dir_.filePath(u"runs"_s).toUtf8());
        answer("Mesa Intel(R) UHD Graphics 620 (KBL GT2)");
        for (const char *variable : kSteering) {
            if (qEnvironmentVariableIsSet(variable)) saved_.append({variable, qgetenv(variable)});
            qunsetenv(variable);
        }
    }
    void TearDown() override {
        for (const char *variable : {"FAKE_RUNS", "FAKE_RENDERER", "FAKE_EXIT"})
            qunsetenv(variable);
        for (const char *variable : kSteering)
            qunsetenv(variable);
        for (const auto &[variable, value] : saved_)
            qputenv(variable, value);
    }
    QString probe() const { return dir_.filePath(u"probe"_s); }
    QString cache() const { return dir_.filePath(u"cache/scene-graph"_s); }
    void answer(const QByteArray &renderer, int exitCode = 0) {
        qputenv("FAKE_RENDERER", renderer);
        qputenv("FAKE_EXIT", QByteArray::number(exitCode));
    }
    int runs() const {
        QFile file(dir_.filePath(u"runs"_s));
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }
    QByteArray choose(bool *probed = nullptr) {
        marlune::ui::SceneGraphChoice choice(probe(), cache());
        if (probed) *probed = choice.probing();
        return choice.apply();
    }

    QTemporaryDir dir_;
    QList<std::pair<const char *, QByteArray>> saved_;
};

} // namespace

TEST_F(SceneGraphChoiceTest, TheProbeAnswersOncePerDriverAndLaterStartsUseTheAnswer) {
    bool probed = false;
    EXPECT_EQ(choose(&probed), "Mesa Intel(R) UHD Graphics 620 (KBL GT2)");
    EXPECT_TRUE(probed);
    EXPECT_EQ(runs(), 1);
    EXPECT_FALSE(qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME")); // OpenGL paces its own frames
    // The cache is a private file.
    EXPECT_EQ(marlune::test::unixMode(cache()), 0600);

    // A different answer from the probe is not asked for: the driver has not changed.
    answer("llvmpipe (LLVM 15.0.6, 256 bits)");
    EXPECT_EQ(choose(&probed), "Mesa Intel(R) UHD Graphics 620 (KBL GT2)");
    EXPECT_FALSE(probed);
    EXPECT_EQ(runs(), 1);

    // A variable that steers the driver makes another fingerprint, asked for once; both are kept.
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    EXPECT_EQ(choose(&probed), "llvmpipe (LLVM 15.0.6, 256 bits)");
    EXPECT_TRUE(probed);
    // The software scene graph draws a frame as soon as a change asks for one.
    EXPECT_EQ(qgetenv("QT_QPA_UPDATE_IDLE_TIME"), "0");
    qunsetenv("LIBGL_ALWAYS_SOFTWARE");
    EXPECT_EQ(choose(&probed), "Mesa Intel(R) UHD Graphics 620 (KBL GT2)");
    EXPECT_FALSE(probed);
    EXPECT_EQ(runs(), 2);
}

TEST_F(SceneGraphChoiceTest, AFailedProbeMeansSoftwareThisTimeAndIsAskedAgain) {
    struct Case {
        const char *what;
        QByteArray renderer;
        int exitCode;
    };
    const Case cases[] = {{"fails", "NVIDIA GeForce RTX 3060/PCIe/SSE2", 3}, {"no OpenGL", "", 0}};
    int expectedRuns = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        answer(c.renderer, c.exitCode);
        EXPECT_EQ(choose(), "");
        EXPECT_EQ(runs(), ++expectedRuns);
    }
    // "No OpenGL" was an answer and is remembered; the failure was not.
    bool probed = true;
    EXPECT_EQ(choose(&probed), "");
    EXPECT_FALSE(probed);
    EXPECT_EQ(runs(), expectedRuns);
}

TEST_F(SceneGraphChoiceTest, ABackendTheUserChoseIsKeptWithoutAsking) {
    for (const char *variable : {"QT_QUICK_BACKEND", "QSG_RHI_BACKEND"}) {
        SCOPED_TRACE(variable);
        qputenv(variable, "opengl");
        bool probed = true;
        EXPECT_EQ(choose(&probed), "");
        EXPECT_FALSE(probed);
        qunsetenv(variable);
    }
    EXPECT_EQ(runs(), 0);
    EXPECT_FALSE(QFile::exists(cache()));
}

TEST(GlRendererProbe, PrintsOneLineAndEnds) {
    QProcess probe;
    probe.start(QStringLiteral(MARLUNE_GL_PROBE), {});
    ASSERT_TRUE(probe.waitForFinished(120000)) << probe.errorString().toStdString();
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
    const QByteArray output = probe.readAllStandardOutput();
    EXPECT_TRUE(output.endsWith('\n'));
    EXPECT_EQ(output.count('\n'), 1) << output.toStdString();
}
