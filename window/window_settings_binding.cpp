// What the window keeps between runs, mapped onto its components: restored
// once at the start, saved when the window closes.
#include "Unit1.h"

#include <QLoggingCategory>
#include <QSettings>

Q_LOGGING_CATEGORY(lcSettings, "zuvezuz.settings", QtInfoMsg)

void TForm1::keepSettingsIn(std::unique_ptr<QSettings> store)
{
    // The window owns the store from here on; `store` is empty after the move, so the lines below
    // must go through `m_settings`.
    m_settings = std::move(store);
    m_trends->keepGeometryIn(m_settings.get());
    // Not const, because the steps below add what they refuse to `load.dropped`; `settings` refers
    // into `load` and lives only as long as it.
    zuvezuz::SettingsLoad load = zuvezuz::loadWindowSettings(*m_settings);
    const zuvezuz::WindowSettings& settings = load.settings;

    for (auto field = settings.fieldTexts.cbegin(); field != settings.fieldTexts.cend(); ++field) {
        auto* edit = findChild<zuvezuz::Edit*>(field.key());
        // Only a text the field's own check lets pass, so the start never
        // shows a box.
        if (edit && fieldAccepts(edit, field.value()))
            edit->setText(field.value());
        else
            load.dropped << QStringLiteral("fields/") + field.key();
    }
    // A negative choice leaves the radio group as it stands, while 0 selects its first item.
    if (settings.portChoice >= 0)
        RadioGroup1->setItemIndex(settings.portChoice);
    for (int index = 0; index < int(settings.portDevices.size()); ++index)
        m_serialPanel->portChoice().remember(
            index, settings.portDevices[std::size_t(index)].toStdString());
    if (!m_shownBoard->keepOn(settings.onlyBoard))
        load.dropped << QStringLiteral("udp/onlyBoard");
    // Empty geometry is skipped without a report; only bytes that `restoreGeometry` refuses count
    // as dropped.
    if (!settings.geometry.isEmpty() && !restoreGeometry(settings.geometry))
        load.dropped << QStringLiteral("window/geometry");

    // Built last, so that it can take in the entries the steps above added to `load.dropped`.
    const QString note = load.note(m_settings->fileName());
    if (!note.isEmpty()) {
        qCWarning(lcSettings, "%s", qUtf8Printable(note));
        statusReport().set(zuvezuz::StatusTopic::Settings, note);
    }
}

zuvezuz::WindowSettings TForm1::currentSettings() const
{
    zuvezuz::WindowSettings settings;
    // A name with no matching edit in the window is left out of `fieldTexts`, not saved as an
    // empty text.
    for (const QString& name : zuvezuz::WindowSettings::fieldNames())
        if (const auto* edit = findChild<const zuvezuz::Edit*>(name))
            settings.fieldTexts.insert(name, edit->text());
    settings.portChoice = RadioGroup1->itemIndex();
    for (int index = 0; index < int(settings.portDevices.size()); ++index)
        settings.portDevices[std::size_t(index)]
            = QString::fromStdString(portDevices().remembered(index));
    settings.geometry = saveGeometry();
    settings.onlyBoard = m_shownBoard->keptOn();
    return settings;
}

void TForm1::saveSettings()
{
    // Without a store from `keepSettingsIn` there is nowhere to write, so the call ends silently;
    // a failed write is only logged.
    if (!m_settings)
        return;
    if (!zuvezuz::saveWindowSettings(*m_settings, currentSettings()))
        qCWarning(lcSettings, "settings not saved: %s cannot be written",
            qUtf8Printable(m_settings->fileName()));
}
