import QtQuick
import QtQuick.Controls
import Marlune.Ui
import Marlune.Settings

// The setup wizard: the page of the current step above a footer with the step count and the
// buttons (Close when the wizard may be closed, Back, Skip, and the primary button).
Rectangle {
    id: root
    required property OnboardingModel wizard
    implicitWidth: 560
    implicitHeight: 720
    color: Theme.ground

    component PageSymbol: SymbolIcon {
        size: 56
        color: Theme.accent
        anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
        Accessible.ignored: true
    }
    component PageTitle: Text {
        width: parent ? parent.width : 0
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: Theme.ink
        font.family: Theme.themedFont("title", "bold").family
        font.pointSize: Theme.themedFont("title", "bold").pointSize
        font.weight: Font.Bold
    }
    component Explanation: Text {
        width: parent ? parent.width : 0
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: Theme.dim
        font: Theme.themedFont("subheadline")
    }
    component TestRow: Column {
        id: testRow
        property bool enabledTest
        property string testState
        property string text
        property string fixTitle
        readonly property bool passed: testState === "ok"
        signal run()
        signal fix()
        width: parent ? parent.width : 0
        spacing: 6
        Item {
            objectName: "testButton"
            width: parent.width
            height: testLabel.implicitHeight + 16
            enabled: testRow.enabledTest
            opacity: enabled ? 1 : 0.45
            Accessible.role: Accessible.Button
            Accessible.name: testLabel.text
            Accessible.onPressAction: if (enabled) testRow.run()
            Rectangle { anchors.fill: parent; radius: 8; color: Theme.cardHi; border.width: 1; border.color: Theme.line }
            Row {
                anchors.centerIn: parent
                spacing: 8
                Spinner {
                    objectName: "testSpinner"
                    visible: testRow.testState === "testing"
                    color: Theme.accent
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    id: testLabel
                    anchors.verticalCenter: parent.verticalCenter
                    text: testRow.testState === "testing" ? "Testing…" : "Test Connection"
                    color: Theme.accent
                    font: Theme.systemFont(14)
                }
            }
            TapHandler { enabled: parent.enabled; onTapped: testRow.run() }
        }
        Row {
            visible: testRow.testState === "ok" || testRow.testState === "fail"
            spacing: 6
            width: parent.width
            SymbolIcon {
                objectName: "testSymbol"
                symbol: testRow.passed ? "checkmark.circle.fill" : "xmark.circle.fill"
                size: 15
                color: testRow.passed ? Theme.cyan : Theme.coral
            }
            Text {
                objectName: "testStatus"
                width: parent.width - 21
                wrapMode: Text.Wrap
                text: testRow.text
                textFormat: Text.PlainText
                color: Theme.ink
                font: Theme.systemFont(15)
            }
        }
        SheetButton {
            objectName: "testFix"
            visible: testRow.testState === "fail" && testRow.fixTitle !== ""
            x: 21
            small: true
            text: testRow.fixTitle
            onClicked: testRow.fix()
        }
    }

    Flickable {
        id: pageArea
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: footer.top
        clip: true
        contentHeight: pageLoader.height + 32 + 60
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        Loader {
            id: pageLoader
            x: 24
            y: 32
            width: pageArea.width - 48
            sourceComponent: [welcomePage, sourceTypePage, primaryPage, secondaryPromptPage, secondaryPage,
                              namesPage, customPage, donePage][root.wizard.step]
            onLoaded: pageArea.contentY = 0
        }
    }

    Rectangle {
        id: footer
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: footerColumn.implicitHeight
        color: Theme.ground2
        Column {
            id: footerColumn
            width: parent.width
            Rectangle { width: parent.width; height: 1; color: Theme.line }
            Text {
                objectName: "stepText"
                anchors.horizontalCenter: parent.horizontalCenter
                topPadding: 10
                text: root.wizard.stepText
                color: Theme.dim
                font: Theme.themedFont("caption")
            }
            Row {
                id: buttons
                x: 24
                width: parent.width - 48
                topPadding: 16
                bottomPadding: 16
                spacing: 12
                // Every footer button has the primary button's height, so they line up.
                readonly property real buttonHeight: closeButton.implicitHeight + 8
                readonly property real fixedWidth: (closeButton.visible ? closeButton.width + 12 : 0)
                                                  + (backButton.visible ? backButton.width + 12 : 0)
                SheetButton {
                    id: closeButton
                    objectName: "closeButton"
                    visible: root.wizard.closable
                    height: buttons.buttonHeight
                    text: "Close"
                    onClicked: root.wizard.close()
                }
                SheetButton {
                    id: backButton
                    objectName: "backButton"
                    visible: root.wizard.canGoBack
                    height: buttons.buttonHeight
                    text: root.wizard.backButtonTitle
                    onClicked: root.wizard.goBack()
                }
                Item {
                    visible: root.wizard.showsSkip
                    width: (buttons.width - buttons.fixedWidth) / 2 - 12
                    height: buttons.buttonHeight
                    SheetButton {
                        id: skip
                        objectName: "skipButton"
                        anchors.centerIn: parent
                        height: buttons.buttonHeight
                        text: "Skip"
                        onClicked: root.wizard.advance()
                    }
                }
                SheetButton {
                    objectName: "primaryButton"
                    width: buttons.width - buttons.fixedWidth - (root.wizard.showsSkip ? (buttons.width - buttons.fixedWidth) / 2 : 0)
                    height: buttons.buttonHeight
                    text: root.wizard.primaryButtonTitle
                    prominent: true
                    enabled: root.wizard.primaryButtonEnabled
                    onClicked: root.wizard.advance()
                }
            }
        }
    }

    Component {
        id: welcomePage
        Column {
            spacing: 20
            Item { width: 1; height: 0 }
            PageSymbol { symbol: "antenna.radiowaves.left.and.right"; size: 72 }
            PageTitle {
                text: "Welcome to Marlune"
                font.pointSize: Theme.themedFont("largeTitle", "bold").pointSize
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "Let's get you set up to play your provider's channels, internet radio, and your own custom stations."
                color: Theme.dim
                font: Theme.themedFont("title3")
            }
        }
    }
    Component {
        id: sourceTypePage
        Column {
            spacing: 24
            Column {
                width: parent.width
                spacing: 8
                PageTitle { text: "How are you connecting?" }
                Explanation { text: "Pick the kind of IPTV credentials you have. You can change this anytime in Settings." }
            }
            Column {
                width: parent.width
                spacing: 12
                SourceTypeCard {
                    objectName: "xtreamCard"
                    width: parent.width
                    title: "Xtream Codes"
                    subtitle: "Most common. You'll have a server URL, a username, and a password from your IPTV provider."
                    iconName: "server.rack"
                    isSelected: root.wizard.primarySourceType === 0
                    onTapped: root.wizard.primarySourceType = 0
                }
                SourceTypeCard {
                    objectName: "m3uCard"
                    width: parent.width
                    title: "M3U Playlist URL"
                    subtitle: "A single URL pointing at a .m3u or .m3u8 playlist file. No username or password needed."
                    iconName: "list.bullet.rectangle"
                    isSelected: root.wizard.primarySourceType === 1
                    onTapped: root.wizard.primarySourceType = 1
                }
            }
        }
    }
    Component {
        id: primaryPage
        Column {
            spacing: 20
            Column {
                width: parent.width
                spacing: 8
                PageTitle { text: "Enter your details" }
                Explanation {
                    objectName: "primarySubtitle"
                    text: root.wizard.primarySourceType === 1 ? "Paste the full M3U playlist URL."
                                                              : "Server URL, username, and password from your provider."
                }
            }
            Column {
                width: parent.width
                spacing: 12
                WizardField {
                    objectName: "primaryUrl"
                    width: parent.width
                    title: root.wizard.urlPlaceholder(root.wizard.primarySourceType)
                    text: root.wizard.primaryUrl
                    onEdited: t => root.wizard.primaryUrl = t
                }
                WizardField {
                    objectName: "primaryUser"
                    visible: root.wizard.primarySourceType === 0
                    width: parent.width
                    title: "Username"
                    text: root.wizard.primaryUser
                    onEdited: t => root.wizard.primaryUser = t
                }
                WizardField {
                    objectName: "primaryPass"
                    visible: root.wizard.primarySourceType === 0
                    width: parent.width
                    title: "Password"
                    secure: true
                    text: root.wizard.primaryPass
                    onEdited: t => root.wizard.primaryPass = t
                }
            }
            TestRow {
                enabledTest: root.wizard.primaryTestEnabled
                testState: root.wizard.primaryTestState
                text: root.wizard.primaryTestText
                fixTitle: root.wizard.primaryTestFixTitle
                onRun: root.wizard.runPrimaryTest()
                onFix: root.wizard.applyPrimaryFix()
            }
        }
    }
    Component {
        id: secondaryPromptPage
        Column {
            spacing: 20
            PageSymbol { symbol: "arrow.triangle.2.circlepath" }
            PageTitle { text: "Add a backup service?" }
            Explanation { text: "If your primary provider goes down, you can switch to a secondary with one click in the toolbar. Skip this if you don't need it - you can add one anytime in Settings." }
            Row {
                objectName: "includeSecondary"
                anchors.horizontalCenter: parent.horizontalCenter
                topPadding: 6
                spacing: 8
                Accessible.role: Accessible.CheckBox
                Accessible.name: "Add a secondary service"
                Accessible.checkable: true
                Accessible.checked: root.wizard.includeSecondary
                Accessible.onToggleAction: root.wizard.includeSecondary = !root.wizard.includeSecondary
                Rectangle {
                    width: 18
                    height: 18
                    radius: 4
                    anchors.verticalCenter: parent.verticalCenter
                    color: root.wizard.includeSecondary ? Theme.accent : Theme.cardHi
                    border.width: root.wizard.includeSecondary ? 0 : 1
                    border.color: Theme.faint
                    SymbolIcon {
                        anchors.centerIn: parent
                        visible: root.wizard.includeSecondary
                        symbol: "checkmark"
                        size: 12
                        color: Theme.onAccent
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Add a secondary service"
                    color: Theme.ink
                    font: Theme.systemFont(15)
                }
                TapHandler { onTapped: root.wizard.includeSecondary = !root.wizard.includeSecondary }
            }
        }
    }
    Component {
        id: secondaryPage
        Column {
            spacing: 20
            Column {
                width: parent.width
                spacing: 8
                PageTitle { text: "Backup service details" }
                Explanation { text: "Same kind of credentials as the primary - Xtream Codes or M3U." }
            }
            MarluneSegmented {
                width: parent.width
                selection: root.wizard.secondarySourceType
                onSelected: type => root.wizard.secondarySourceType = type
            }
            Column {
                width: parent.width
                spacing: 12
                WizardField {
                    width: parent.width
                    title: root.wizard.urlPlaceholder(root.wizard.secondarySourceType)
                    text: root.wizard.secondaryUrl
                    onEdited: t => root.wizard.secondaryUrl = t
                }
                WizardField {
                    visible: root.wizard.secondarySourceType === 0
                    width: parent.width
                    title: "Username"
                    text: root.wizard.secondaryUser
                    onEdited: t => root.wizard.secondaryUser = t
                }
                WizardField {
                    visible: root.wizard.secondarySourceType === 0
                    width: parent.width
                    title: "Password"
                    secure: true
                    text: root.wizard.secondaryPass
                    onEdited: t => root.wizard.secondaryPass = t
                }
            }
            TestRow {
                enabledTest: root.wizard.secondaryTestEnabled
                testState: root.wizard.secondaryTestState
                text: root.wizard.secondaryTestText
                fixTitle: root.wizard.secondaryTestFixTitle
                onRun: root.wizard.runSecondaryTest()
                onFix: root.wizard.applySecondaryFix()
            }
        }
    }
    Component {
        id: namesPage
        Column {
            spacing: 20
            PageSymbol { symbol: "pencil" }
            PageTitle { text: "Name your channels" }
            Explanation { text: "Your provider's satellite and music channels each get a tab. Call them whatever you like. You can change these anytime in Settings." }
            SectionNameField {
                width: parent.width
                label: "Satellite channels"
                text: root.wizard.satelliteNameRaw
                placeholder: "Satellite"
                suggestions: ["SXM", "Sirius", "Satellite Radio"]
                onEdited: t => root.wizard.satelliteNameRaw = t
            }
            SectionNameField {
                width: parent.width
                label: "Music channels"
                text: root.wizard.musicNameRaw
                placeholder: "Music"
                suggestions: ["MC", "Music Channels", "Cable Music"]
                onEdited: t => root.wizard.musicNameRaw = t
            }
        }
    }
    Component {
        id: customPage
        Column {
            spacing: 20
            PageSymbol { symbol: "square.grid.2x2" }
            PageTitle { text: "Custom playlists and stations" }
            Column {
                width: parent.width
                spacing: 12
                Repeater {
                    model: [
                        { text: "Add M3U playlist URLs you've collected (a friend's playlist, an alternate provider).", symbol: "list.bullet.rectangle" },
                        { text: "Bookmark individual streaming URLs - useful for your favorite local radio station.", symbol: "antenna.radiowaves.left.and.right" },
                        { text: "Everything shows up in the Custom tab, next to your other tabs.", symbol: "square.grid.2x2" }
                    ]
                    delegate: Row {
                        required property var modelData
                        width: parent.width
                        spacing: 8
                        SymbolIcon { symbol: modelData.symbol; size: 17; color: Theme.dim }
                        Text {
                            width: parent.width - 25
                            wrapMode: Text.Wrap
                            text: modelData.text
                            color: Theme.dim
                            font: Theme.themedFont("subheadline")
                        }
                    }
                }
            }
            Text {
                width: parent.width
                topPadding: 4
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "You can add and manage these anytime in Settings > Sources."
                color: Theme.dim
                font: Theme.themedFont("footnote")
            }
        }
    }
    Component {
        id: donePage
        Column {
            spacing: 20
            readonly property bool ready: root.wizard.doneState === "ready"
            PageSymbol {
                objectName: "doneSymbol"
                symbol: parent.ready ? "checkmark.circle.fill"
                      : root.wizard.doneState === "failed" ? "xmark.circle.fill" : "exclamationmark.triangle"
                size: 72
                color: parent.ready ? Theme.cyan : Theme.coral
            }
            PageTitle {
                objectName: "doneTitle"
                text: root.wizard.doneTitle
                font.pointSize: Theme.themedFont("largeTitle", "bold").pointSize
            }
            Text {
                objectName: "doneFailure"
                visible: text !== ""
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: root.wizard.doneFailure
                textFormat: Text.PlainText
                color: Theme.coral
                font: Theme.systemFont(15)
            }
            Text {
                objectName: "doneHint"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: parent.ready ? root.wizard.doneHint(Theme.isDaylightLook) : root.wizard.doneExplanation
                color: Theme.dim
                font: Theme.themedFont("title3")
            }
        }
    }

    // The finish with a provider that failed its test, or was never tested, is confirmed once.
    Shortcut {
        sequence: "Esc"
        enabled: root.wizard.confirmingFinish
        onActivated: root.wizard.cancelFinish()
    }
    Rectangle {
        objectName: "confirmFinish"
        anchors.fill: parent
        visible: root.wizard.confirmingFinish
        color: Qt.rgba(0, 0, 0, 0.35)
        // Clicks beside the question cancel it and reach nothing under it.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onClicked: root.wizard.cancelFinish()
        }
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 400)
            height: confirmColumn.implicitHeight
            radius: 14
            color: Theme.ground2
            border.width: 1
            border.color: Theme.line
            MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }
            Column {
                id: confirmColumn
                width: parent.width
                padding: 20
                spacing: 12
                Text {
                    width: parent.width - 40
                    wrapMode: Text.Wrap
                    text: root.wizard.confirmTitle
                    color: Theme.ink
                    font: Theme.systemFont(17, "semibold")
                    Accessible.role: Accessible.Heading
                }
                Text {
                    width: parent.width - 40
                    wrapMode: Text.Wrap
                    text: root.wizard.confirmText
                    color: Theme.dim
                    font: Theme.systemFont(14)
                }
                Row {
                    x: confirmColumn.width - width - 20
                    spacing: 10
                    SheetButton {
                        objectName: "cancelFinish"
                        text: "Cancel"
                        onClicked: root.wizard.cancelFinish()
                    }
                    SheetButton {
                        objectName: "startAnyway"
                        text: "Start Anyway"
                        prominent: true
                        onClicked: root.wizard.confirmFinish()
                    }
                }
            }
        }
    }
}
