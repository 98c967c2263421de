// The now-playing widget's rendering of the track: the image, the two lines from their
// formats, their clean-up and length limits, and Spotify's covers fetched by address.

#include "widgets/PVLNowPlayingWidget.h"

#include "app/ui/PVLImageHelpers.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QThreadPool>

#include <cmath>
#include <mutex>

namespace {

namespace Info = pvl::NowPlayingInfo;

// U+FE0E after the triangle asks for the text form of the symbol, so that it is not drawn as an
// emoji.
const QString kPlaySymbol = QStringLiteral("\u25B6\uFE0E");
const QString kPauseSymbol = QStringLiteral("\u2009\u2759\u2759\u2009");
const QString kPauseBars = QStringLiteral("\u2759\u2759");
// Left over where a placeholder was empty, deleted in this order.
const QString kLeftovers[] = {QStringLiteral("()"), QStringLiteral("( )"), QStringLiteral("--"), QStringLiteral("- -"),
                              QStringLiteral("\u2022\u2022")};
constexpr int kFetchTimeoutMs = 20000;

// Guards g_fetcher, which a setter may replace while a rendering takes its copy.
std::mutex g_fetcherMutex;
PVLNowPlayingWidget::ArtworkFetcher g_fetcher;

// Takes the value only when it is stored as a string; a number is not converted. An absent value
// stays apart from an empty string, which the same-track test relies on.
std::optional<QString> textOf(const std::optional<QVariantMap>& info, const char* key)
{
    if (!info)
        return std::nullopt;
    const QVariant v = info->value(QLatin1String(key));
    if (v.metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    return v.toString();
}

// A time that can be shown: a finite number of seconds, not negative.
std::optional<double> secondsOf(const std::optional<QVariantMap>& info, const char* key)
{
    if (!info)
        return std::nullopt;
    const QVariant v = info->value(QLatin1String(key));
    bool ok = false;
    const double t = v.toDouble(&ok);
    if (!v.isValid() || v.metaType() == QMetaType::fromType<QString>() || !ok || !std::isfinite(t) || t < 0)
        return std::nullopt;
    return t;
}

// The format with its placeholders replaced in one pass: what a value brings (a title
// that reads "{artist}") stays as it is.
QString filledIn(const QString& format, const QHash<QString, QString>& values)
{
    // Compiled once. The closing brace is part of the match, so "paused" cannot take the front of
    // "{pausedShowPlay}".
    static const QRegularExpression kPlaceholder(
        QStringLiteral("\\{(album|paused|playing|pausedShowPlay|playingShowPause|artist|title|elapsed|duration)\\}"));
    QString out;
    qsizetype last = 0;
    // Copies the text between two matches, then the value, and moves on behind the match. "{title}
    // ({album})" with title "A" and no album gives "A ()", and the leftover pass below makes it "A
    // ".
    for (auto it = kPlaceholder.globalMatch(format); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(format).mid(last, m.capturedStart() - last);
        out += values.value(m.captured(1));
        last = m.capturedEnd();
    }
    out += QStringView(format).mid(last);
    for (const QString& leftover : kLeftovers)
        out.remove(leftover);
    return out;
}

void removeLeading(QString& line, const QString& prefix)
{
    if (line.startsWith(prefix))
        line.remove(0, prefix.size());
}

} // namespace

QString PVLNowPlayingWidget::formattedTime(double seconds)
{
    // Rounded first, so that 59.6 s is 1:00 and never 0:60.
    const double t = std::round(seconds);
    // Minutes are not split into hours: 125.4 becomes 125 and reads 2:05, and 3725 reads 62:05.
    const double m = std::floor(float(t) / 60.0f);
    const double s = t - 60 * m;
    return QString::asprintf("%.0f:%02.0f", m, s);
}

QString PVLNowPlayingWidget::cutToWholeGraphemes(const QString& text, qint64 maxChars)
{
    // Limits count UTF-16 units. A limit at or above the length returns the text as it is, and
    // zero or less returns nothing.
    if (maxChars >= text.size())
        return text;
    if (maxChars <= 0)
        return {};
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    // When the limit falls inside a grapheme the cut moves forward, so the result can exceed
    // maxChars: "a" followed by an emoji of two units, cut at 2, keeps all 3.
    graphemes.setPosition(int(maxChars));
    if (!graphemes.isAtBoundary())
        graphemes.toNextBoundary();
    // The finder reports a negative position when it has no boundary to stand on; the whole text
    // is then kept.
    const qsizetype end = graphemes.position() < 0 ? text.size() : graphemes.position();
    return text.left(end);
}

void PVLNowPlayingWidget::setArtworkFetcher(ArtworkFetcher fetcher)
{
    // Applies to fetches started from now on, as a running one holds its own copy. An empty
    // function brings back the network fetch.
    std::lock_guard<std::mutex> lock(g_fetcherMutex);
    g_fetcher = std::move(fetcher);
}

QImage PVLNowPlayingWidget::fetchArtworkOverNetwork(const QUrl& address)
{
    if (address.scheme() != QLatin1String("https"))
        return {};
    // The manager, the reply and the loop below all belong to the calling thread, which waits here
    // until the transfer has ended.
    QNetworkAccessManager manager;
    QNetworkRequest request(address);
    // Redirects never leave https.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // A stalled transfer is aborted after this time; the reply then finishes with an error, which
    // also ends the loop.
    request.setTransferTimeout(kFetchTimeoutMs);
    QNetworkReply* reply = manager.get(request);
    QByteArray data;
    bool tooLarge = false;
    // Runs for the headers and for each arriving part. The announced length can stop a large
    // download early; a missing one reads as 0, so the bytes received are counted too.
    const auto take = [&] {
        data += reply->readAll();
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (data.size() > Info::kMaxArtworkBytes || announced > Info::kMaxArtworkBytes) {
            // Set before abort(), which can finish the reply at once, so that the code after the
            // loop already sees the reason.
            tooLarge = true;
            reply->abort();
        }
    };
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, take);
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, take);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished would not emit finished again, and the loop would wait for
    // nothing.
    if (!reply->isFinished())
        loop.exec();
    if (!tooLarge)
        take();
    // Worked out after the last take(), because that call can still find the data too large.
    const bool ok = reply->error() == QNetworkReply::NoError && !tooLarge;
    delete reply;
    return ok ? QImage::fromData(data) : QImage();
}

// ---- rendering

void PVLNowPlayingWidget::refreshWithDictionary(const std::optional<QVariantMap>& info, bool ignorePause)
{
    // 1.-4. The play state, no player, paused.
    if (!ignorePause)
        refreshPlayPauseState(true);
    // An empty identifier stands for no known player. That case is settled first, as it can hide
    // the button whether or not something plays.
    const bool playerKnown = !m_appBundleIdentifier.isEmpty();
    if (!playerKnown && m_hideWhenNoPlayer) {
        hideOnBar();
        return;
    }
    if (!m_currentlyPlaying && !playerKnown) {
        if (m_hideWhenPaused == 1) {
            showPlayIcon(true);
            return;
        }
        if (m_hideWhenPaused == 2) {
            hideOnBar();
            return;
        }
    }
    // With a known player paused, this setting stops the rendering here, so new track data does
    // not draw on the button.
    if (!m_currentlyPlaying && m_hideWhenPaused == 2)
        return;

    // 5. The image.
    QImage cover;
    // Cleared before the image is chosen: a fetch still running for an earlier track then finds
    // its address unwanted, unless spotifyArtwork() asks for it again.
    m_wantedArtwork.clear();
    if (m_hideCover == 1) {
        cover = resizedToIconBox(m_appIcon);
    } else if (m_hideCover == 0 && m_currentlyPlaying) {
        const QVariant artwork = info ? info->value(QLatin1String(Info::kArtworkData)) : QVariant();
        if (artwork.metaType() == QMetaType::fromType<QByteArray>()) {
            const QByteArray data = artwork.toByteArray();
            // Data above the limit is not decoded and ends up as a null image, the same as data
            // that cannot be read.
            const QImage decoded = data.size() <= Info::kMaxArtworkBytes ? QImage::fromData(data) : QImage();
            const QImage resized = resizedToIconBox(decoded);
            if (!resized.isNull()) {
                m_lastCover = resized;
                cover = resized;
            } else if (m_lastTitle && m_lastTitle == textOf(info, Info::kTitle) && !m_lastCover.isNull()) {
                // Unusable artwork for the title of the previous rendering keeps that track's
                // cover. This needs m_lastTitle to hold the old title still, so it is updated
                // further down.
                cover = m_lastCover;
            }
        } else if (isSpotify(m_appBundleIdentifier)) {
            cover = spotifyArtwork();
        } else {
            // Another player is in use, so Spotify's covers are dropped; artworkArrived() checks
            // for the missing cache.
            m_spotifyCovers.reset();
            cover = resizedToIconBox(m_appIcon);
        }
    }

    // 6.-8. Defaults; nothing to do for the same track without an image to set.
    if (!m_line1TextFormat)
        m_line1TextFormat = QStringLiteral("{title}");
    if (!m_line1MaxChars)
        m_line1MaxChars = 25;
    if (!m_line2MaxChars)
        m_line2MaxChars = 33;
    const std::optional<QString> album = textOf(info, Info::kAlbum);
    const std::optional<QString> artist = textOf(info, Info::kArtist);
    const std::optional<QString> title = textOf(info, Info::kTitle);
    m_lastTitle = title;
    // Two absent values do not count as equal, so a track without an album, say, is rendered
    // again.
    const auto same = [](const std::optional<QString>& a, const std::optional<QString>& b) {
        return a && b && *a == *b;
    };
    if (cover.isNull() && !m_allowUpdate && same(album, m_nowPlayingAlbum) && same(artist, m_nowPlayingArtist) &&
        same(title, m_nowPlayingTitle))
        return;

    // 9.-11. The lines.
    m_allowUpdate = false;
    const std::optional<double> duration = secondsOf(info, Info::kDuration);
    const std::optional<double> elapsed = secondsOf(info, Info::kElapsedTime);
    const bool playing = m_currentlyPlaying;
    const QHash<QString, QString> values{
        {QStringLiteral("album"), album.value_or(QString())},
        {QStringLiteral("paused"), playing ? QString() : kPauseSymbol},
        {QStringLiteral("playing"), playing ? kPlaySymbol : QString()},
        {QStringLiteral("pausedShowPlay"), playing ? QString() : kPlaySymbol},
        {QStringLiteral("playingShowPause"), playing ? kPauseSymbol : QString()},
        {QStringLiteral("artist"), artist.value_or(QString())},
        {QStringLiteral("title"), title.value_or(QString())},
        {QStringLiteral("elapsed"), elapsed ? formattedTime(*elapsed) : QString()},
        {QStringLiteral("duration"), duration ? formattedTime(*duration) : QString()},
    };
    QString line1 = filledIn(*m_line1TextFormat, values);
    std::optional<QString> line2;
    if (m_line2TextFormat) {
        QString format = *m_line2TextFormat;
        // Without an elapsed time its slash goes too: "{elapsed}/{duration}" reads "3:05" and not
        // "/3:05".
        if (!elapsed) {
            format.remove(QStringLiteral("{elapsed}/"));
            format.remove(QStringLiteral("{elapsed} /"));
        }
        line2 = filledIn(format, values);
    }

    // 12.-14. Leading separators, limits, a line 2 with next to nothing in it.
    removeLeading(line1, QStringLiteral("|"));
    // An empty first placeholder leaves its separator in front: "{artist} | {title}" without an
    // artist gives " | Song", which becomes " Song" here.
    removeLeading(line1, QStringLiteral(" |"));
    if (line2) {
        removeLeading(*line2, QStringLiteral(" |"));
        removeLeading(*line2, QStringLiteral("|"));
    }
    // Cut after the clean-up, so that removed separators do not use up the limit.
    line1 = cutToWholeGraphemes(line1, *m_line1MaxChars);
    if (line2)
        line2 = cutToWholeGraphemes(*line2, *m_line2MaxChars);
    if (line2 && line2->trimmed().size() <= 2)
        line2.reset();

    // 15. A line 1 with nothing in it hides the widget.
    if (!line1.contains(kPauseBars) && !line1.contains(kPlaySymbol) && info && line1.trimmed().size() <= 2) {
        hideOnBar();
        return;
    }

    // 16. Show.
    if (m_hideCover != 2 && (playing || m_hideWhenPaused >= 4) && !cover.isNull()) {
        // While paused, a cover is set only from setting 4 upwards.
        setImage(cover);
        setImagePosition(ImageLeft);
    }
    m_nowPlayingAlbum = album;
    m_nowPlayingArtist = artist;
    m_nowPlayingTitle = title;
    if (!line1.isEmpty()) {
        setTitle(line1, line2.value_or(QString()), customFontSize() < 15 ? 10 : 8, cover);
        setIconOnly(false);
        // Fitted last, when the image and the title are in place.
        adjustFrameForAttributedTitle();
    }
}

// ---- Spotify's covers

QImage PVLNowPlayingWidget::spotifyArtwork()
{
    // A full cache is replaced as a whole, so a cover seen before may have to be fetched again.
    if (!m_spotifyCovers || m_spotifyCovers->size() >= kSpotifyCoversLimit)
        m_spotifyCovers = QHash<QString, QImage>();
    const QString address = m_source ? m_source->artworkAddressForPlayer(m_appBundleIdentifier) : QString();
    if (address.isEmpty())
        return resizedToIconBox(m_appIcon);
    m_wantedArtwork = address;
    const auto cached = m_spotifyCovers->constFind(address);
    if (cached != m_spotifyCovers->constEnd()) {
        // The image is set here and a null one returned, so the caller can still skip the lines
        // when the track is the same.
        setImage(*cached);
        adjustFrameForAttributedTitle();
        return {};
    }
    // Each address is fetched once at a time, on a worker thread; the result is applied
    // on the main thread.
    if (!m_fetching.contains(address)) {
        m_fetching.insert(address);
        ArtworkFetcher fetcher;
        {
            std::lock_guard<std::mutex> lock(g_fetcherMutex);
            // The worker gets its own copy and needs no lock while it fetches.
            fetcher = g_fetcher ? g_fetcher : ArtworkFetcher(&PVLNowPlayingWidget::fetchArtworkOverNetwork);
        }
        // Copied here because the worker must not read the widget's members.
        const QSizeF box(m_iconWidth, m_iconHeight);
        QPointer<PVLNowPlayingWidget> self(this);
        QThreadPool::globalInstance()->start([self, address, box, fetcher] {
            const QImage fetched = fetcher(QUrl(address));
            const QImage image = PVLImageHelpers::resizedImage(fetched, box, true);
            // Posted to the application object, which outlives the widget; self is tested on the
            // main thread and not on the worker.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, address, image] {
                    if (self)
                        self->artworkArrived(address, image);
                },
                Qt::QueuedConnection);
        });
    }
    // Meanwhile a clear image keeps the cover's place.
    const QSize pixels(qRound(m_iconWidth * 2), qRound(m_iconHeight * 2));
    if (pixels.isEmpty())
        return {};
    QImage transparent(pixels, QImage::Format_ARGB32_Premultiplied);
    // Twice the pixels at ratio 2 keep the size in points: a 20 by 20 box gets 40 by 40 pixels.
    transparent.setDevicePixelRatio(2);
    transparent.fill(Qt::transparent);
    return transparent;
}

void PVLNowPlayingWidget::artworkArrived(const QString& address, const QImage& image)
{
    // Removed after a failure as well, so that a later rendering can try the address again.
    m_fetching.remove(address);
    if (!image.isNull() && m_spotifyCovers)
        m_spotifyCovers->insert(address, image);
    // A cover for a track that is no longer the one wanted is kept, not shown.
    if (address != m_wantedArtwork)
        return;
    setImage(image);
    adjustFrameForAttributedTitle();
}
