/*
 * Renders one pull-request comment's markdown into a QTextBrowser whose fixed height follows its
 * laid-out document, so the enclosing column scrolls and the widget never does. setMarkdown turns
 * the markdown into sanitised HTML through bodyHtml, styles it from the theme and loads it. The
 * document then asks loadResource for each image, which answers from m_images, starts at most one
 * fetch per resolved address, and passes later arrivals to imageArrived. fitImages scales every
 * loaded image to its authored or natural width, capped at the viewport width. fitHeight runs on
 * the layout's documentSizeChanged signal and on resizes, pins the widget's height and announces
 * it.
 */
#include "Views/PullRequests/SelfSizingMarkdownView.h"

#include <memory>
#include <optional>

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QMenu>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QWheelEvent>
#include <QtMath>

#include "Platform/Widgets/WebView.h"
#include "Services/MarkdownParser.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/PullRequests/GitHubImageSchemeHandler.h"
#include "Views/PullRequests/PRBodyMarkdownView.h"
#include "Views/PullRequests/UserAvatar.h"

namespace corvane {

namespace {

// The width an image's own markup asked for (0: none), kept on its format before it is fitted.
constexpr int kAuthoredWidth = QTextFormat::UserProperty + 1;

// Hex with the alpha first (#AARRGGBB), the form QColor::HexArgb gives, so translucent theme
// colours keep their alpha in the style sheet.
QString cssColor(const ThemeColor &color)
{
    return color.color().name(QColor::HexArgb);
}

// Placeholders are filled by position: %1 is the accent for links, %2 is shared by inline code and
// pre blocks, %3 is for quotes, %4 is for table and cell borders, and %5 is for cell text.
QString bodyStyleSheet(const AppTheme &theme)
{
    const QString text = cssColor(theme.previewText);
    const QString border = cssColor(theme.previewBorder);
    const QString code = cssColor(theme.previewCodeBackground);
    return QStringLiteral("p, ul, ol, table, pre, blockquote { margin-top: 0px; margin-bottom: 8px; }"
                          "h1, h2, h3, h4, h5, h6 { margin-top: 4px; margin-bottom: 6px; }"
                          "h1 { font-size: x-large; } h2 { font-size: large; } h3 { font-size: medium; }"
                          "a { color: %1; text-decoration: none; }"
                          "code { font-family: monospace; background-color: %2; }"
                          "pre { font-family: monospace; background-color: %2; white-space: pre-wrap; }"
                          "blockquote { color: %3; margin-left: 12px; }"
                          "table { border-collapse: collapse; border-color: %4; }"
                          "th, td { border-color: %4; color: %5; }")
        .arg(cssColor(theme.accentColor), code, cssColor(theme.previewBlockquote), border, text);
}

QPixmap dataPicture(const QUrl &url)
{
    const QString path = url.path(QUrl::FullyEncoded);
    const qsizetype comma = path.indexOf(QLatin1Char(','));
    const QString head = path.left(comma).toLower();
    if (comma < 0 || !head.startsWith(QLatin1String("image/")) || head.startsWith(QLatin1String("image/svg")))
        return {};
    const QByteArray payload = QByteArray::fromPercentEncoding(path.mid(comma + 1).toLatin1());
    QPixmap picture;
    picture.loadFromData(head.endsWith(QLatin1String(";base64")) ? QByteArray::fromBase64(payload) : payload);
    return picture;
}

} // namespace

// Neither the browser nor Qt follows links; the anchorClicked handler decides. The height starts
// at 1 until fitHeight measures the content, and with the scroll bars always off the widget never
// scrolls its own text.
SelfSizingMarkdownView::SelfSizingMarkdownView(QWidget *parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("prCommentBody"));
    setAccessibleName(tr("Comment text"));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFont(CVFont::body());
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    // Relative links and image addresses resolve against this base, which keyFor relies on to
    // build cache keys.
    document()->setBaseUrl(PRBodyMarkdownView::siteRoot());
    setFixedHeight(1);
    // Every activated link is announced after resolving against the site root. Only those
    // WebView::isExternalUrl accepts are handed to the desktop.
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &link) {
        const QUrl url = PRBodyMarkdownView::siteRoot().resolved(link);
        emit linkClicked(url);
        if (WebView::isExternalUrl(url))
            QDesktopServices::openUrl(url);
    });
    // Relayouts from arriving images, refitted formats or rewrapping on a width change resize the
    // widget through this connection.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &SelfSizingMarkdownView::fitHeight);
}

// The rewriting of private image sources works on HTML that has already lost its active elements.
QString SelfSizingMarkdownView::bodyHtml(const QString &markdown)
{
    QString html = GitHubImageSchemeHandler::rewritingPrivateImageSources(
        PRBodyMarkdownView::droppingActiveElements(MarkdownParser::markdownToHTML(markdown)));
    // The document has no form controls: a task's box becomes a mark.
    static const QRegularExpression box(QStringLiteral("<input\\b[^>]*type=\"checkbox\"[^>]*>"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression checked(QStringLiteral("\\schecked\\b"), QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype last = 0;
    // Copies the text between matches and replaces each checkbox tag with the checked mark when
    // the tag holds a checked attribute, else with the empty one. Only tags spelling
    // type="checkbox" with double quotes match.
    for (auto it = box.globalMatch(html); it.hasNext();) {
        const auto match = it.next();
        out += QStringView(html).mid(last, match.capturedStart() - last);
        out += match.captured().contains(checked) ? QStringLiteral("\u2611") : QStringLiteral("\u2610");
        last = match.capturedEnd();
    }
    // Keeps the tail after the last match, which is the whole string when nothing matched.
    out += QStringView(html).mid(last);
    // The document draws cell borders only for a table that asks for them in its markup.
    out.replace(QStringLiteral("<table>"), QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">"));
    return out;
}

void SelfSizingMarkdownView::setMarkdown(const QString &markdown, const AppTheme &theme)
{
    // m_rendered forces the first call to render, even when its text and theme id equal the
    // members' initial values.
    if (m_rendered && markdown == m_lastMarkdown && theme.id == m_lastThemeId)
        return;
    m_rendered = true;
    m_lastMarkdown = markdown;
    m_lastThemeId = theme.id;
    QPalette pal = palette();
    pal.setColor(QPalette::Text, theme.previewText.color());
    // A transparent Base, together with the viewport not filling its background, lets the parent's
    // background show through.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Link, theme.accentColor.color());
    setPalette(pal);
    // Set before setHtml, since the default style sheet applies to HTML parsed after it.
    document()->setDefaultStyleSheet(bodyStyleSheet(theme));
    setHtml(bodyHtml(markdown));
    // The last paragraph's bottom margin would only be space below the text.
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    QTextBlockFormat last = end.blockFormat();
    last.setBottomMargin(0);
    end.setBlockFormat(last);
    // Images fitted before measuring, so the height includes them at their final sizes.
    fitImages();
    fitHeight();
}

// Relative and absolute spellings of the same image resolve to one fully encoded key, so they
// share one cache entry and one fetch.
QString SelfSizingMarkdownView::keyFor(const QUrl &name) const
{
    return document()->baseUrl().resolved(name).toString(QUrl::FullyEncoded);
}

QVariant SelfSizingMarkdownView::loadResource(int type, const QUrl &name)
{
    // Pictures only: nothing else is read, local files least of all.
    if (type != QTextDocument::ImageResource)
        return {};
    const QString key = keyFor(name);
    // A cached null picture (failed or refused) returns an empty variant, so the document keeps
    // its placeholder.
    if (const auto it = m_images.constFind(key); it != m_images.constEnd())
        return it->isNull() ? QVariant() : QVariant(*it);
    // A fetch is already under way for this key; imageArrived fits the picture when it lands.
    if (m_requested.contains(key))
        return {};
    m_requested.insert(key);
    // A picture the loader already holds comes back inside the call, during layout: it is
    // returned at once and fitted to the width afterwards.
    auto early = std::make_shared<std::optional<QPixmap>>();
    // early catches a result delivered synchronously, and inside tells the callback whether this
    // call is still running. Both are shared pointers because the callback can outlive this frame.
    auto inside = std::make_shared<bool>(true);
    const auto done = [this, key, early, inside](const QPixmap &picture) {
        if (*inside)
            *early = picture;
        else
            imageArrived(key, picture);
    };
    const QUrl url(key);
    // A refused private address stores a null picture at once, so later layout passes answer from
    // the cache.
    if (url.scheme() == QLatin1String(WebView::kImageScheme)) {
        // The token goes only to the private-image prefixes; a hand-written address is refused.
        if (const auto address =
                GitHubImageSchemeHandler::allowedImageAddress(url, GitHubImageSchemeHandler::privateImagePrefixes()))
            AvatarImages::loadWith(QStringLiteral("token ") + address->toString(QUrl::FullyEncoded),
                                   [a = *address] { return GitHubImageSchemeHandler::fetchPrivateImage(a); }, this, done);
        else
            *early = QPixmap();
    } else if (url.scheme() == QLatin1String("data")) {
        // Pictures written into the markup (the sanitiser lets only raster types through).
        *early = dataPicture(url);
    } else if (const QUrl plain = AvatarImages::loadableUrl(key); !plain.isEmpty()) {
        // Plain http(s) addresses go to the shared loader without credentials. Any other scheme
        // falls to the last branch and is cached as a null picture.
        AvatarImages::load(plain, this, done);
    } else {
        *early = QPixmap();
    }
    *inside = false;
    // No synchronous result: the fetch is pending, and m_requested stops further layout passes
    // from asking again.
    if (!*early)
        return {};
    // Synchronous results, good or null, are cached so later lookups never reach the loaders.
    m_images.insert(key, **early);
    if ((*early)->isNull())
        return {};
    // The picture is returned at natural size now. Fitting edits character formats, so it is
    // queued to run after this call, which happens during layout.
    QMetaObject::invokeMethod(this, &SelfSizingMarkdownView::fitImages, Qt::QueuedConnection);
    return **early;
}

void SelfSizingMarkdownView::imageArrived(const QString &key, const QPixmap &picture)
{
    // Every arrival is stored, including a null one, so the key is never fetched again.
    m_images.insert(key, picture);
    // A failed one keeps the placeholder.
    if (!picture.isNull())
        fitImages();
}

// Changes are collected during the walk and applied afterwards, so the walk over blocks and
// fragments is not disturbed by its own edits.
void SelfSizingMarkdownView::fitImages()
{
    // The floor of 16 keeps images at a usable size while the viewport has no real width yet, for
    // example 0 before the first layout.
    const qreal column = qMax<qreal>(16, viewport()->width());
    struct Change
    {
        int position;
        int length;
        QTextImageFormat format;
    };
    QList<Change> changes;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat image = fragment.charFormat().toImageFormat();
            const QPixmap picture = m_images.value(keyFor(QUrl(image.name())));
            if (picture.isNull())
                continue;
            // Recorded once, before the first fit overwrites ImageWidth, with 0 when the markup
            // gave none. Later passes at a wider viewport read it back, so a narrowed image can
            // grow again.
            if (!image.hasProperty(kAuthoredWidth))
                image.setProperty(kAuthoredWidth, image.hasProperty(QTextFormat::ImageWidth) ? image.width() : 0.0);
            const QSizeF natural = picture.deviceIndependentSize();
            const qreal authored = image.doubleProperty(kAuthoredWidth);
            // The markup's width or the picture's own, never wider than the column.
            const qreal width = qMin(authored > 0 ? authored : natural.width(), column);
            // Keeps the aspect ratio. For example, a 1200×600 picture in a 400-wide column becomes
            // 400×200. A picture of zero width keeps its natural height.
            const qreal height = natural.width() > 0 ? natural.height() * width / natural.width() : natural.height();
            // A fragment is skipped only when it is already at the target size and kAuthoredWidth
            // is stored in the document's own format. The first pass therefore always writes that
            // property.
            if (image.hasProperty(QTextFormat::ImageHeight) && qFuzzyCompare(image.width(), width) &&
                qFuzzyCompare(image.height(), height) && fragment.charFormat().hasProperty(kAuthoredWidth))
                continue;
            image.setWidth(width);
            image.setHeight(height);
            changes.append({fragment.position(), fragment.length(), image});
        }
    }
    // Remembers the width fitted for, so resizeEvent refits only when the viewport width really
    // changes.
    m_fittedWidth = viewport()->width();
    if (changes.isEmpty())
        return;
    QTextCursor cursor(document());
    for (const Change &change : std::as_const(changes)) {
        // Positions gathered before editing stay valid, because changing a format does not change
        // the text length.
        cursor.setPosition(change.position);
        cursor.setPosition(change.position + change.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(change.format);
    }
}

int SelfSizingMarkdownView::loadedImageCount() const
{
    // Counts image fragments whose resolved address has a non-null cached picture; an image used
    // twice counts twice.
    int count = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat() && !m_images.value(keyFor(QUrl(format.toImageFormat().name()))).isNull())
                ++count;
        }
    return count;
}

void SelfSizingMarkdownView::fitHeight()
{
    const QTextDocument *doc = document();
    // The laid-out height rounded up with a floor of 1, so 37.2 becomes 38 and an empty document
    // gives 1.
    const int fitted = qMax(1, qCeil(doc->documentLayout()->documentSize().height()));
    // Returning early on an unchanged height keeps setFixedHeight and the signal from firing on
    // every relayout.
    if (fitted == m_contentHeight)
        return;
    m_contentHeight = fitted;
    setFixedHeight(fitted);
    emit contentHeightChanged(fitted);
}

QSize SelfSizingMarkdownView::sizeHint() const
{
    // The width comes from QTextBrowser; the height is the measured content height, so layouts
    // give the comment exactly its text's room.
    return {QTextBrowser::sizeHint().width(), qMax(1, m_contentHeight)};
}

QSize SelfSizingMarkdownView::minimumSizeHint() const
{
    // A minimum width of 0 lets the column narrow the comment freely; the text rewraps and the
    // height follows.
    return {0, qMax(1, m_contentHeight)};
}

void SelfSizingMarkdownView::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    // A width change rewraps the text, so images are refitted to the new column before the height
    // is measured.
    if (viewport()->width() != m_fittedWidth)
        fitImages();
    fitHeight();
}

void SelfSizingMarkdownView::wheelEvent(QWheelEvent *event)
{
    // The body never scrolls itself: the turn goes on to the column around it.
    event->ignore();
}

void SelfSizingMarkdownView::contextMenuEvent(QContextMenuEvent *event)
{
    // popup returns without waiting, and WA_DeleteOnClose frees the menu once it closes.
    QMenu *menu = createStandardContextMenu(event->pos());
    menu->setObjectName(QStringLiteral("prCommentBodyMenu"));
    menu->setAccessibleName(tr("Text actions"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace corvane
