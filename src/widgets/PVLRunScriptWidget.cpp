/*
 * Shows what a script returns (text, icon, colours, font size) on a bar button, and runs that
 * script on a timer, on outside requests and on taps. Runs are numbered when they start; their
 * replies are brought to the main queue, where one older than the content already applied is
 * dropped. A reply is read as a JSON object of fields or else as a plain title. Script results,
 * pushed content and cached content all end in updateWithNewTitle(), which skips repeats, draws,
 * fits the width and writes the cache. It needs the button, so the view has to exist first.
 */
#include "widgets/PVLRunScriptWidget.h"

#include "actions/PVLActionTopics.h"
#include "app/PVLColor.h"
#include "app/PVLLog.h"
#include "app/PVLWeakTimer.h"
#include "app/PivolanAppDelegate.h"
#include "app/ui/PVLImageHelpers.h"
#include "model/Gesture.h"
#include "platform/core/UserDefaults.h"
#include "touchbar/PVLTouchBarButton.h"
#include "touchbar/PVLTouchBarContainerView.h"
#include "touchbar/PVLTouchBarItemSettings.h"
#include "widgets/PVLWidgetEnvironment.h"
#include "widgets/PVLWidgetRefresh.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// Splits a shell command's fields: launch path, parameters, a third field that is not read here,
// and the environment.
const QString kSeparator = QStringLiteral(":::");

pvl::UserDefaults& defaults()
{
    return pvl::UserDefaults::standard();
}

// A value of another type counts as empty and is not converted.
QString stringSetting(const QVariantMap& json, const char* key)
{
    const QVariant v = json.value(QLatin1String(key));
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

// A colour string of the settings; nil when missing or not a string.
QColor colourSetting(const QVariantMap& json, const char* key)
{
    const QVariant v = json.value(QLatin1String(key));
    return v.isValid() ? PVLColor::colorWithRGBAString(v) : QColor();
}

bool isString(const QVariant& v)
{
    return v.typeId() == QMetaType::QString;
}

// Icon text: standard Base64 with "_" taken for "/"; nothing when it does not decode.
QByteArray decodeIconText(const QString& text)
{
    QByteArray raw = text.toLatin1();
    raw.replace('_', '/');
    // Strict decoding: one bad character gives no icon at all instead of a damaged part of one.
    const auto decoded = QByteArray::fromBase64Encoding(raw, QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

// An icon file: "~" expanded; only regular files up to the limit are read.
QByteArray readIconFile(const QString& pathIn)
{
    QString path = pathIn;
    // Just the "~" is replaced, so "~/a.png" becomes the home path plus "/a.png". A form such as
    // "~name/a.png" is left as it is.
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path.replace(0, 1, QDir::homePath());
    // Checked before opening, since opening a pipe or a device could block the main thread.
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || info.size() > PVLRunScriptWidget::kMaxIconFileBytes)
        return {};
    QFile file(info.canonicalFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The read is limited too, because the file can grow after its size was checked.
    return file.read(PVLRunScriptWidget::kMaxIconFileBytes);
}

// "font_size": a number or a numeric string.
std::optional<double> fontSizeOf(const QVariant& v)
{
    // Stays false for types not listed, so a boolean or a list gives no size and the settings'
    // size is used instead.
    bool ok = false;
    double size = 0;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        size = v.toDouble(&ok);
        break;
    case QMetaType::QString:
        // Spaces around the number are allowed: " 14 " is 14.
        size = v.toString().trimmed().toDouble(&ok);
        break;
    default:
        break;
    }
    if (!ok || !std::isfinite(size))
        return std::nullopt;
    return size;
}

qsizetype contentSize(const QVariantMap& content)
{
    // Adds up the lengths of the string values in UTF-16 units: text "ab" with the number 12 as
    // font_size counts 2.
    qsizetype size = 0;
    for (auto it = content.cbegin(); it != content.cend(); ++it)
        if (isString(it.value()))
            size += it.value().toString().size();
    return size;
}

} // namespace

PVLRunScriptWidget::PVLRunScriptWidget(Gesture* row) : PVLRunScriptWidget(row, PVLWidgetEnvironment::shared()) { }

PVLRunScriptWidget::PVLRunScriptWidget(Gesture* row, PVLWidgetEnvironment& env) : PVLWidgetVC(row), m_env(env)
{
    // The timer may start before there is a view; runScript() itself decides whether a run is due.
    startTimer();
    auto& center = pvl::NotificationCenter::defaultCenter();
    QPointer<PVLRunScriptWidget> self(this);
    m_refreshObserver =
        PVLObserveExternalRefresh(this, [this](const QString& uuid) { runScriptIfTriggeredExternally(uuid); });
    m_pushObserver = pvl::ScopedObserver(
        center,
        center.addObserver(
            QStringLiteral("PVLUpdateWidgetContentFromExternal"), nullptr, [self](const pvl::Notification& n) {
                // The content is the map under "object". Anything else turns into an empty map,
                // which has no uuid and is refused by the receiver.
                if (self)
                    self->updateWidgetContentFromExternal(n.userInfo.value(QStringLiteral("object")).toMap());
            }));
}

PVLRunScriptWidget::~PVLRunScriptWidget()
{
    m_updateTimer.cancel();
}

PVLTouchBarButton* PVLRunScriptWidget::button()
{
    // Builds the view when there is none yet, and that sets m_button. Code that runs during the
    // build must use m_button directly.
    view();
    return m_button;
}

// ---- timer and settings

void PVLRunScriptWidget::startTimer()
{
    // The old timer goes first, so a call after a settings change does not leave two of them
    // running.
    m_updateTimer.cancel();
    m_updateTimer = {};
    const std::optional<double> stored =
        PVLTouchBarItemSettings(json()).number(QStringLiteral("PVLTouchBarScriptUpdateInterval"));
    // A missing interval takes the default, while one at or below the threshold means no timer,
    // and m_interval is then 0.
    m_interval = stored.value_or(kDefaultInterval);
    if (m_interval <= kNoRefreshAtOrBelow) {
        m_interval = 0;
        return;
    }
    m_updateTimer = PVLWeakTimer::scheduledTimerWithTimeInterval(
        m_interval, this, [](QObject* target) { static_cast<PVLRunScriptWidget*>(target)->runScript(); }, true);
}

bool PVLRunScriptWidget::updateJSON(const QString& uniqueIdentifier)
{
    // The base class decides first whether the new settings are for this item. The timer then
    // starts over with the interval they hold.
    if (!PVLWidgetVC::updateJSON(uniqueIdentifier))
        return false;
    startTimer();
    return true;
}

// ---- the view

std::unique_ptr<QWidget> PVLRunScriptWidget::makeView()
{
    Gesture* row = gesture();
    const PVLTouchBarItemSettings s(json());
    // Read when the view is built; later runs use this copy.
    m_logRuns = defaults().boolForKey(QStringLiteral("PVLLogAppleScriptExecution"));
    const bool iconOnly = s.onlyShowIcon();
    QImage icon;
    if (row && !row->icondata().isEmpty()) {
        icon = sizedIcon(QImage::fromData(row->icondata()));
        // The sized icon is kept as the normal one, so setNormalIcon() need not decode and size it
        // again.
        m_normalIcon = icon;
        m_normalIconBuilt = true;
    }
    const QString uuid = row ? row->uniqueIdentifier() : QString();
    const QVariantMap cache = uuid.isEmpty() ? QVariantMap() : m_env.getCacheValueForUUID(uuid);
    // A cached title comes before the row's description, and it counts even when it is empty.
    const bool cachedTitle = cache.contains(QStringLiteral("title"));
    const QString title =
        cachedTitle ? cache.value(QStringLiteral("title")).toString() : (row ? row->desc() : QString());
    const bool hasTitle = cachedTitle || !title.isEmpty();

    auto button = std::make_unique<PVLTouchBarButton>();
    // Set before the button is returned, because runScript() and updateWithNewTitle() below
    // already work on it. The caller owns the button; this pointer only refers to it.
    m_button = button.get();
    button->setGesture(row);
    button->setJson(json());
    QObject::connect(button.get(), &PVLTouchBarButton::clicked, this, [this] { trigger(); });
    // Without a title the button stays bare: no icon is set, and neither the script nor the cache
    // is used here.
    if (!hasTitle) {
        button->setTitle(QString());
        return button;
    }
    // The mark travels as text inside the image, and the button takes it as a separate flag.
    const bool isTemplate = icon.text(QStringLiteral("template")) == QLatin1String("1");
    if (!icon.isNull() && iconOnly) {
        button->setTitle(QString());
        button->setImage(icon, isTemplate);
        button->setImagePosition(PVLTouchBarButton::ImageOnly);
        button->setFrame(QRectF(0, 0, 46, 30));
    } else {
        button->setTitle(title);
        if (!icon.isNull())
            button->setImage(icon, isTemplate);
    }
    // Kept apart from the button, whose own title is empty in icon-only mode.
    m_currentTitle = title;

    // With nothing cached the script runs at once, so the widget need not wait for the first timer
    // tick. With a cache it runs here only if the settings ask for it.
    if (cache.isEmpty() || s.runScriptOnInit())
        runScript();
    if (!cache.isEmpty()) {
        std::optional<QString> cached;
        if (cachedTitle)
            cached = cache.value(QStringLiteral("title")).toString();
        // A missing cached title is passed on as absent, which keeps the title set above. The
        // cached icon is the picture as it was on the button, saved as PNG.
        const QVariant size = cache.value(QStringLiteral("font_size"));
        updateWithNewTitle(cached, cache.value(QStringLiteral("icon")).toByteArray(),
                           cache.value(QStringLiteral("background_color")).value<QColor>(),
                           cache.value(QStringLiteral("font_color")).value<QColor>(),
                           size.isValid() ? std::optional<double>(size.toDouble()) : std::nullopt);
    }
    return button;
}

// ---- runs

void PVLRunScriptWidget::runScript()
{
    // The view while it is being built is m_button already (view() would build it again).
    PVLTouchBarButton* b = m_button;
    // A button that is not placed in the bar does not run its script. The first run is exempt,
    // since during makeView() the button has no parent yet.
    if ((!b || !b->parentWidget()) && !m_firstRun)
        return;
    // Cleared before the checks below, so a first run refused by a disabled row or a hidden bar
    // still uses up the exemption.
    m_firstRun = false;
    Gesture* row = gesture();
    if (!row || !row->enabledNew() || !m_env.touchbarVisible())
        return;
    if (row->gestureType() == kScriptType) {
        // The empty text makes the callee take the script from the settings.
        runAppleScript(QString());
        return;
    }
    if (row->gestureType() != kShellType)
        return;
    // "/bin/sh:::-c" gives 2 fields and no environment; with 4 fields the last one is the
    // environment. Other counts are not run.
    const QStringList parts = row->gestureConfig().split(kSeparator);
    if (parts.size() != 2 && parts.size() != 4)
        return;
    QString script = stringSetting(json(), "PVLTouchBarShellScriptString");
    // The other script setting is used only when the shell key is missing. A shell key that is
    // present but empty does not lead to it.
    if (!json().contains(QStringLiteral("PVLTouchBarShellScriptString")))
        script = stringSetting(json(), "PVLTouchBarAppleScriptString");
    runShellTaskWithLaunchPath(parts[0], parts[1], script, parts.size() == 4 ? parts[3] : QString());
}

void PVLRunScriptWidget::runShellTaskWithLaunchPath(const QString& launchPath, const QString& params,
                                                    const QString& scriptIn, const QString& environment)
{
    // A run started by a tap ends the first-run exemption too.
    m_firstRun = false;
    const QString script = scriptIn.isEmpty() ? stringSetting(json(), "PVLTouchBarShellScriptString") : scriptIn;
    // The reply is made only when there is a runner, so no run number is spent without one. Empty
    // output is accepted and collapses the widget.
    if (PVLScriptActions* scripts = m_env.scripts())
        scripts->runShellTaskWithLaunchPath(launchPath, params, script, environment, replyForRun(true));
}

void PVLRunScriptWidget::runAppleScript(const QString& script)
{
    const PVLTouchBarItemSettings s(json());
    const bool isPath = s.number(QStringLiteral("PVLTouchBarAppleScriptUsePath")).value_or(0) != 0;
    const bool useJS = s.number(QStringLiteral("PVLScriptType")).value_or(0) != 0;
    // Used for the widget's own refreshes: in the background, with empty results accepted. Taps
    // call the longer form with their own choices.
    runAppleScript(script, true, false, isPath, useJS);
}

void PVLRunScriptWidget::runAppleScript(const QString& scriptIn, bool updateOnEmpty, bool onMainThread, bool isPath,
                                        bool useJS)
{
    if (m_logRuns)
        PVLLog("AS", "Running %1", gesture() ? gesture()->desc() : QString());
    QString script = scriptIn;
    // An empty text falls back to the settings, and isPath decides whether the stored path or the
    // stored source is read.
    if (script.isEmpty())
        script = stringSetting(json(), isPath ? "PVLTouchBarAppleScriptPath" : "PVLTouchBarAppleScriptString");
    PVLScriptActions* scripts = m_env.scripts();
    if (!scripts)
        return;
    // Numbered just before the start, so the numbers follow the order in which runs began and not
    // the order in which they end.
    const PVLReply reply = replyForRun(updateOnEmpty);
    if (onMainThread && isPath)
        scripts->runAppleScripWithPathOnMainThread(script, reply);
    else if (onMainThread)
        scripts->runAppleScriptOnMainThread(script, useJS, reply);
    else if (isPath)
        scripts->runAppleScripWithPathInBackground(script, reply);
    else
        scripts->runAppleScriptInBackground(script, useJS, reply);
}

PVLReply PVLRunScriptWidget::replyForRun(bool updateOnEmpty)
{
    // Taken when the run starts and carried in the reply, where takeReply() compares it with the
    // last one applied.
    const quint64 sequence = ++m_runSequence;
    QPointer<PVLRunScriptWidget> self(this);
    return [self, sequence, updateOnEmpty](const QVariant& result) {
        // A runner may answer on another thread, while the widget is touched on the main queue
        // alone. The inner function borrows the reply's values by reference, so it relies on this
        // call finishing before the reply returns.
        PivolanAppDelegate::runOnMainQueueWithoutDeadlocking([&] {
            if (self)
                self->takeReply(sequence, result, updateOnEmpty);
        });
    };
}

void PVLRunScriptWidget::takeReply(quint64 sequence, const QVariant& result, bool updateOnEmpty)
{
    // A runner that failed answers nothing: nothing changes.
    if (!result.isValid() || result.isNull())
        return;
    const QString text = result.toString();
    // Runs started by a tap pass false, so an action without output leaves the content alone
    // unless the preference asks for the widget to be hidden. Returning here also leaves
    // m_appliedSequence as it was.
    if (!updateOnEmpty && text.isEmpty() && !defaults().boolForKey(QStringLiteral("PVLHideWidgetOnEmptyActionResult")))
        return;
    // A slow run that ends after a newer one must not bring old content back.
    if (sequence < m_appliedSequence)
        return;
    // If run 5 ends before run 4, this becomes 5 and the answer of 4 is dropped. A second answer
    // of run 5 itself still passes.
    m_appliedSequence = sequence;
    updateWithScriptResult(text);
}

// ---- content

void PVLRunScriptWidget::updateWithScriptResult(const QString& result)
{
    if (m_logRuns)
        PVLLog("AS", "Finished Running %1", gesture() ? gesture()->desc() : QString());
    // Checked before parsing; the content shown so far stays.
    if (result.size() > kMaxResultBytes) {
        PVLLog("AS", "Result of %1 dropped: %2 characters", gesture() ? gesture()->desc() : QString(),
               QString::number(result.size()));
        return;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(result.toUtf8(), &error);
    // Only a JSON object is read as fields. An array, a bare number or broken JSON is shown as it
    // stands, as the title.
    if (error.error == QJsonParseError::NoError && doc.isObject()) {
        updateFromExternalNotification(doc.object().toVariantMap());
        return;
    }
    // Plain text brings no icon, colours or font size, so updateWithNewTitle() falls back to the
    // settings or leaves those parts alone.
    updateWithNewTitle(result, {}, {}, {}, std::nullopt);
}

QByteArray PVLRunScriptWidget::normalIconData()
{
    // Once the icon has been sized, that picture is returned, and the row's raw data only before
    // that.
    if (m_normalIconBuilt && !m_normalIcon.isNull())
        return PVLImageHelpers::pngData(m_normalIcon);
    return gesture() ? gesture()->icondata() : QByteArray();
}

QByteArray PVLRunScriptWidget::iconDataOf(const QVariantMap& content)
{
    // icon_data comes before icon_path. A key that is present but unusable gives no icon and does
    // not fall through to the next source; content with neither key gets the widget's normal icon.
    const QVariant data = content.value(QStringLiteral("icon_data"));
    if (data.isValid())
        return isString(data) ? decodeIconText(data.toString()) : QByteArray();
    const QVariant path = content.value(QStringLiteral("icon_path"));
    if (path.isValid())
        return isString(path) ? readIconFile(path.toString()) : QByteArray();
    return normalIconData();
}

void PVLRunScriptWidget::updateFromExternalNotification(const QVariantMap& content)
{
    // Pushed content comes here without passing updateWithScriptResult(), so the limit is tested
    // again.
    if (contentSize(content) > kMaxResultBytes) {
        PVLLog("AS", "Content for %1 dropped: %2 characters", gesture() ? gesture()->desc() : QString(),
               QString::number(contentSize(content)));
        return;
    }
    std::optional<QString> title;
    // Missing text leaves the title absent, which keeps the current one; a value of another type
    // is shown as a notice instead.
    const QVariant text = content.value(QStringLiteral("text"));
    if (text.isValid())
        title = isString(text) ? text.toString() : QStringLiteral("Invalid Input Format");
    QColor background;
    const QVariant bg = content.value(QStringLiteral("background_color"));
    // A background that is not a string is read as "0,0,0,0". A missing one leaves the colour
    // invalid, which means "not given" from here on.
    if (bg.isValid())
        background = PVLColor::colorWithRGBAString(isString(bg) ? bg : QVariant(QStringLiteral("0,0,0,0")));
    QColor fontColour;
    const QVariant fg = content.value(QStringLiteral("font_color"));
    // Unlike the background, a font colour of another type is treated as missing.
    if (isString(fg))
        fontColour = PVLColor::colorWithRGBAString(fg);
    updateWithNewTitle(title, iconDataOf(content), background, fontColour,
                       fontSizeOf(content.value(QStringLiteral("font_size"))));
}

void PVLRunScriptWidget::updateWithNewTitle(const std::optional<QString>& titleIn, const QByteArray& icon,
                                            const QColor& backgroundColor, const QColor& fontColor,
                                            std::optional<double> fontSize)
{
    PVLTouchBarButton* b = m_button;
    if (!b)
        return;
    // 1. The same content again changes nothing: no redraw, no layout, no cache write.
    const bool sameTitle = titleIn && m_lastUpdateTitle && *titleIn == *m_lastUpdateTitle;
    // A missing font size is compared as 0. Content without a title does not count as a repeat, so
    // it is applied again.
    if (sameTitle && icon == m_lastUpdateIcon && m_lastUpdateFontSize == fontSize.value_or(0) &&
        backgroundColor == m_lastUpdateBackgroundColor && fontColor == m_lastUpdateFontColor)
        return;
    m_lastUpdateTitle = titleIn;
    m_lastUpdateIcon = icon;
    m_lastUpdateFontSize = fontSize.value_or(0);
    m_lastUpdateBackgroundColor = backgroundColor;
    m_lastUpdateFontColor = fontColor;

    // Data that cannot be decoded gives a null image, and the steps below treat that as no icon.
    const QImage image = icon.isEmpty() ? QImage() : QImage::fromData(icon);
    const QVariantMap settings = json();
    const PVLTouchBarItemSettings s(settings);
    const bool iconOnly = s.onlyShowIcon();
    const QString expression = stringSetting(settings, "PVLTouchBarColorRegex");

    // Content without a title keeps the widget's current one, in icon-only mode too (there
    // the button shows no title, so the widget's own is taken): only an empty title
    // collapses the widget.
    const QString title = titleIn ? *titleIn : m_currentTitle;
    m_currentTitle = title;
    if (iconOnly) {
        b->setImagePosition(PVLTouchBarButton::ImageOnly);
        // Emptied only when there is something to empty; the text itself lives on in
        // m_currentTitle.
        if (!b->title().isEmpty())
            b->setTitle(QString());
    } else if (title != b->title()) {
        b->setTitle(title);
    }

    if (!expression.isEmpty()) {
        const QRegularExpression rx(expression);
        // An invalid expression counts as no match, so the widget takes its normal look. The test
        // uses the title even when the button hides it.
        const bool match = rx.isValid() && rx.match(title).hasMatch();
        if (!match) {
            const QColor font = fontColor.isValid() ? fontColor : colourSetting(settings, "PVLTouchBarFontColor");
            if (font.isValid())
                b->setTitleColor(font);
            // Content colours come before those of the settings. The background is passed on even
            // when neither gives one, unlike the title colour above.
            b->setBackgroundColor(backgroundColor.isValid() ? backgroundColor
                                                            : colourSetting(settings, "PVLTouchBarButtonColor"));
            if (!image.isNull())
                setIcon(image);
            else
                setNormalIcon();
        } else {
            // The matching look has the same order: the content's colour, then the alternate
            // setting, and with neither the present colour stays.
            const QColor bg = backgroundColor.isValid()
                ? backgroundColor
                : colourSetting(settings, "PVLTouchBarAlternateBackgroundColor");
            if (bg.isValid())
                b->setBackgroundColor(bg);
            const QColor font =
                fontColor.isValid() ? fontColor : colourSetting(settings, "PVLTouchBarFontColorAlternate");
            if (font.isValid())
                b->setTitleColor(font);
            if (!image.isNull())
                setIcon(image);
            else if (gesture() && !gesture()->icondata2().isEmpty())
                setAlternateIcon();
        }
    } else {
        // Without an expression just what the content brings is changed. A red font from one
        // update therefore stays when the next is plain text.
        if (!image.isNull()) {
            setIcon(image);
            b->setImagePosition(iconOnly ? PVLTouchBarButton::ImageOnly : PVLTouchBarButton::ImageLeft);
        }
        if (fontColor.isValid())
            b->setTitleColor(fontColor);
        if (backgroundColor.isValid())
            b->setBackgroundColor(backgroundColor);
    }
    b->update();
    // The content's size comes first, then the settings'; with neither, the size of an earlier
    // update stays.
    if (fontSize)
        b->setCustomFontSize(*fontSize);
    else if (const std::optional<double> size = s.buttonFontSize())
        b->setCustomFontSize(*size);
    if (gesture() && gesture()->icondata().isEmpty() && gesture()->icondata2().isEmpty() && image.isNull())
        b->setImage(QImage());
    // Last but for the cache, because the width is measured from the title, font size and image
    // set above.
    adjustFrameForString(title);
    writeCache(title);
}

void PVLRunScriptWidget::writeCache(const std::optional<QString>& title)
{
    PVLTouchBarButton* b = m_button;
    // Without an identifier there is no key to store the entry under.
    if (!b || !gesture() || gesture()->uniqueIdentifier().isEmpty())
        return;
    // Describes the button as it now looks and not the content received, under the keys that
    // makeView() reads back.
    QVariantMap entry;
    if (title)
        entry.insert(QStringLiteral("title"), *title);
    if (!b->image().isNull())
        entry.insert(QStringLiteral("icon"), PVLImageHelpers::pngData(b->image()));
    if (b->backgroundColor().isValid())
        entry.insert(QStringLiteral("background_color"), b->backgroundColor());
    if (b->titleColor().isValid())
        entry.insert(QStringLiteral("font_color"), b->titleColor());
    // Stored only when it differs from the general default, so a later change of that default
    // still reaches this widget.
    if (b->customFontSize() != defaults().doubleForKey(QStringLiteral("PVLTouchBarFontSize")))
        entry.insert(QStringLiteral("font_size"), b->customFontSize());
    m_env.setCacheValue(entry, gesture()->uniqueIdentifier());
}

void PVLRunScriptWidget::adjustFrameForString(const QString& title)
{
    PVLTouchBarButton* b = m_button;
    if (!b)
        return;
    // Kept so that the end of the method can tell whether the width has changed.
    const double before = b->frame().width();
    const PVLTouchBarItemSettings s(json());
    const double padding = s.itemPadding();
    const QRectF frame = b->frame();
    if (s.onlyShowIcon()) {
        // An empty title collapses the widget even though icon-only mode shows no text.
        if (title.isEmpty())
            b->setFrame(QRectF(frame.topLeft(), QSizeF(0, 0)));
        else if (s.contains("PVLTouchBarItemIconWidth"))
            b->setFrame(QRectF(frame.x(), 0, padding + s.iconWidth() + 24, 30));
    } else {
        // An empty argument falls back to what the button shows, and the widget collapses only
        // when that is empty too.
        const QString text = title.isEmpty() ? b->title() : title;
        if (text.isEmpty()) {
            b->setFrame(QRectF(frame.topLeft(), QSizeF(0, 0)));
        } else {
            b->setImagePosition(PVLTouchBarButton::ImageLeft);
            const bool hasImage = !b->image().isNull();
            const double imageWidth = hasImage ? PVLImageHelpers::pointSize(b->image()).width() : 0;
            // The title width is rounded up so that its last character fits. With an image 20
            // wide, a title of 33.2 and padding 4 this is 8 + 20 + 34 + 20 + 4 = 86; without the
            // image it is 1 + 0 + 34 + 20 + 4 = 59.
            const double width =
                (hasImage ? 8 : 1) + imageWidth + std::ceil(b->renderedTitleSize().width()) + 20 + padding;
            // The fixed height of 30 also brings a collapsed button back.
            b->setFrame(QRectF(frame.x(), 0, width, 30));
        }
    }
    // The bar lays out its items again only for a real change of width; a difference of up to 0.9
    // is ignored.
    if (std::abs(b->frame().width() - before) > 0.9)
        pvl::NotificationCenter::defaultCenter().post(
            QLatin1String(PVLTouchBarContainerView::kForceUpdateTouchBarFrames));
}

// ---- icons

QImage PVLRunScriptWidget::sizedIcon(const QImage& source) const
{
    return sizedItemIcon(source, json());
}

void PVLRunScriptWidget::showTriggerIcon(QImage& icon, bool& built, const QByteArray& data)
{
    // The icon and its flag are the caller's members, so the sized picture is kept and later calls
    // just show it. Without data the icon is shown as it stands, possibly null.
    if (!built && !data.isEmpty()) {
        icon = sizedIcon(QImage::fromData(data));
        built = true;
    }
    showImage(icon);
}

void PVLRunScriptWidget::showImage(const QImage& image)
{
    if (m_button)
        m_button->setImage(image, image.text(QStringLiteral("template")) == QLatin1String("1"));
}

void PVLRunScriptWidget::setNormalIcon()
{
    showTriggerIcon(m_normalIcon, m_normalIconBuilt, gesture() ? gesture()->icondata() : QByteArray());
}

void PVLRunScriptWidget::setAlternateIcon()
{
    showTriggerIcon(m_alternateIcon, m_alternateIconBuilt, gesture() ? gesture()->icondata2() : QByteArray());
}

void PVLRunScriptWidget::setIcon(const QImage& image)
{
    // The same picture again (compared decoded) keeps the sized one on the button.
    if (!m_lastOriginalIcon.isNull() &&
        image.convertToFormat(QImage::Format_ARGB32) == m_lastOriginalIcon.convertToFormat(QImage::Format_ARGB32))
        return;
    // The picture is remembered as it was before sizing, because the next one is compared in that
    // form.
    m_lastOriginalIcon = image;
    showImage(sizedIcon(image));
}

void PVLRunScriptWidget::forgetIcons()
{
    // The flags have to go together with the pictures: with a flag still set, showTriggerIcon()
    // would show the emptied image instead of building it from the row.
    m_lastOriginalIcon = QImage();
    m_normalIcon = QImage();
    m_normalIconBuilt = false;
    m_alternateIcon = QImage();
    m_alternateIconBuilt = false;
}

// ---- taps and the scripting commands

void PVLRunScriptWidget::trigger()
{
    // 0 stands for no feedback.
    const int pattern = int(defaults().integerForKey(QStringLiteral("PVLTouchBarHapticFeedbackRelease")));
    if (pattern != 0)
        m_env.actuatey(pattern);
    QPointer<PVLRunScriptWidget> self(this);
    // The action runs from the clock and not inside the click signal. The widget or its row may be
    // gone by then, so both are checked again.
    pvl::clock().callAfter(0, [self] {
        if (!self || !self->gesture())
            return;
        Gesture* row = self->gesture();
        QList<Gesture*> children = row->children();
        // Sorts this copy of the list; children of equal order keep their places.
        std::stable_sort(children.begin(), children.end(),
                         [](Gesture* a, Gesture* b) { return a->order() < b->order(); });
        // With an additional string the script is a path; without one the row's launchPath is
        // handed on as source text, and if that is empty too, the settings supply it.
        const QString path = row->additionalActionString();
        const bool hasPath = !path.isEmpty();
        const QString script = hasPath ? path : row->launchPath();
        switch (row->action()) {
        case 206: {
            if (!path.contains(kSeparator))
                break;
            const QStringList parts = path.split(kSeparator);
            // "/bin/sh:::-c:::" splits into 3 fields and runs. The script itself comes from the
            // row, and the fourth field is used only when there are exactly 4.
            if (parts.size() >= 3)
                self->runShellTaskWithLaunchPath(parts[0], parts[1], row->launchPath(),
                                                 parts.size() == 4 ? parts[3] : QString());
            break;
        }
        case 195:
        case 252:
            // Both actions run in the background and differ in the script language. An empty
            // result does not force an update.
            self->runAppleScript(script, false, false, hasPath, row->action() == 252);
            break;
        case 172:
            // This action and 253 run on the main thread, so the call may last as long as the
            // script does.
            self->runAppleScript(script, false, true, hasPath, false);
            break;
        case 253:
            self->runAppleScript(script, false, true, hasPath, true);
            break;
        default:
            // Other actions are handed over with the whole row, and the children step below is
            // left out for them.
            self->m_env.performActionForGesture(row);
            return;
        }
        // Tested again, as the widget may have been destroyed while the action ran.
        if (self)
            self->m_env.performActionForGestureChildren(children);
    });
}

void PVLRunScriptWidget::runScriptIfTriggeredExternally(const QString& uuid)
{
    // An empty identifier is refused first; otherwise an empty request would match a row that has
    // none.
    if (!gesture() || uuid.isEmpty() || uuid != gesture()->uniqueIdentifier())
        return;
    // Forgotten before the run, so that icons changed in the row are built anew.
    forgetIcons();
    runScript();
}

void PVLRunScriptWidget::updateWidgetContentFromExternal(const QVariantMap& content)
{
    const QVariant uuid = content.value(QStringLiteral("uuid"));
    // The notification reaches all widgets that observe it, so content for another item is ignored
    // here.
    if (!gesture() || !isString(uuid) || uuid.toString().isEmpty() || uuid.toString() != gesture()->uniqueIdentifier())
        return;
    forgetIcons();
    // Pushed content has no run number and leaves m_appliedSequence alone, so the reply of a run
    // already under way can still replace it.
    updateFromExternalNotification(content);
}
