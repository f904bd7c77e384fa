#pragma once
// The provider connection test of the settings and the setup wizard: for a playlist, the download
// and parse the channel store does first; for the provider API, its live categories, of which at
// least one must be satellite radio. The download is awaited and the text decoded and parsed off
// the main thread (playlists reach 100 MB). Never throws; always answers ok or fail.
//
// A failure says what is wrong in the settings' own words (no "Check it in Settings"); an address
// without a scheme is offered "http://" in front, and a playlist address tested as the provider API
// is offered the switch to M3U.
//
// ServiceCheck keeps one service's status and runs its checks with a generation: a check that ends
// after a newer one started, or after the form was edited, publishes nothing.

#include "Marlune/settings/SettingsRules.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace marlune::app {
class HttpClient;
}

namespace marlune::settings {

// The one wording difference: what a provider without satellite categories reads.
enum class TestWording { settings, wizard };

QCoro::Task<TestStatus> testProviderConnection(app::HttpClient &http, SourceType type, QString url,
                                               QString user, QString pass, TestWording wording);

class ServiceCheck {
public:
    explicit ServiceCheck(std::function<void()> changed) : changed_(std::move(changed)) {}

    const TestStatus &status() const { return status_; }
    // Sets the status to testing and publishes what `check` answers, unless superseded meanwhile.
    void run(QCoro::Task<TestStatus> check);
    // Back to idle; a running check publishes nothing. Every edit of the form does this: a result
    // belongs to the values that were tested.
    void reset();

private:
    void set(TestStatus status);
    QCoro::Task<> await(QCoro::Task<TestStatus> check, quint64 generation);

    std::function<void()> changed_;
    TestStatus status_;
    quint64 generation_ = 0;
    // Set while the object lives; a check that ends after it is gone returns quietly.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace marlune::settings
