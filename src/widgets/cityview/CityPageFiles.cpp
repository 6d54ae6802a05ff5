/*
 * Answers the web engine's requests for the page's files. requestStarted() passes the address to
 * read(), which asks resolve() for a path inside the root and returns either the generated config
 * held in memory or the bytes on disk; contentType() then labels the reply by its extension. An
 * address that resolve() or read() turns down ends as UrlNotFound.
 */
#include "widgets/cityview/CityPageFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEngineUrlRequestJob>

namespace plinket {

CityPageFiles::CityPageFiles(QString root, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent), m_root(QDir::cleanPath(std::move(root)))
{
}

std::optional<QString> CityPageFiles::resolve(const QUrl &url) const
{
    const QStringList parts = url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
    const QString file = QDir::cleanPath(m_root + u'/' + parts.join(u'/'));
    // The slash in the prefix matters: with root "/a/city", the address path "/../city2/x" cleans
    // to "/a/city2/x" and is refused, as is the bare root, which cleanPath leaves without a
    // trailing slash.
    if (!file.startsWith(m_root + u'/'))
        return std::nullopt;
    return file;
}

void CityPageFiles::setTilesUrl(const QString &url)
{
    QJsonObject config;
    if (!url.isEmpty())
        config.insert(QStringLiteral("tilesURL"), url);
    m_config = QJsonDocument(config).toJson(QJsonDocument::Compact);
}

std::optional<QByteArray> CityPageFiles::read(const QUrl &url) const
{
    const std::optional<QString> file = resolve(url);
    // Compared before the disk is looked at, so a real config.json in the root is never served.
    if (file && *file == m_root + QStringLiteral("/config.json"))
        return m_config;
    if (!file || !QFileInfo(*file).isFile())
        return std::nullopt;
    QFile f(*file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = f.readAll();
    // readAll() may return part of a file on an error, so the bytes count only once this check
    // passes.
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

QByteArray CityPageFiles::contentType(const QString &path)
{
    const QString name = path.section(u'/', -1);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
    if (extension == u"html")
        return "text/html; charset=utf-8";
    if (extension == u"js" || extension == u"mjs")
        return "text/javascript; charset=utf-8";
    if (extension == u"wasm")
        return "application/wasm";
    if (extension == u"json")
        return "application/json";
    if (extension == u"png")
        return "image/png";
    return "application/octet-stream";
}

void CityPageFiles::requestStarted(QWebEngineUrlRequestJob *job)
{
    std::optional<QByteArray> bytes = read(job->requestUrl());
    if (!bytes) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The job owns the buffer, so it lives exactly as long as the answer is read.
    auto *buffer = new QBuffer(job);
    buffer->setData(std::move(*bytes));
    buffer->open(QIODevice::ReadOnly);
    job->reply(contentType(*resolve(job->requestUrl())), buffer);
}

} // namespace plinket
