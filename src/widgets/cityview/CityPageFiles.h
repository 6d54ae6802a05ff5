#pragma once

// Serves the city page's files to the web engine under the scheme "plinketcity": only files inside
// its root folder, whatever the address's host; anything else is not found.

#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <optional>

namespace plinket {

class CityPageFiles final : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    // `root`: a folder on disk or a ":/" resource folder. There is no handler without a root.
    explicit CityPageFiles(QString root, QObject *parent = nullptr);

    const QString &root() const { return m_root; }

    // "config.json" at the root is generated: {"tilesURL": url} (an empty url: {}), so the page
    // learns the tile root the settings name.
    void setTilesUrl(const QString &url);

    // The file an address names: its path split at "/" with empty parts dropped, cleaned, and kept
    // only when it lies strictly inside the root. The host is ignored.
    std::optional<QString> resolve(const QUrl &url) const;
    // The file's contents when it resolves and can be read whole.
    std::optional<QByteArray> read(const QUrl &url) const;
    // "Content-Type" by the exact, case-sensitive file extension.
    static QByteArray contentType(const QString &path);

    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    QString m_root;
    QByteArray m_config = "{}";
};

} // namespace plinket
