/*
 * Builds the program's web addresses from host and account names in the build settings, and opens
 * addresses on the desktop. The issue and release addresses extend repository(), so a change there
 * moves them too. open() filters an address before it reaches the opener, which is
 * QDesktopServices unless set_opener() replaced it.
 */
#include "ui/globals/web_links.h"

#include "tarvo/endpoint_settings.h"
#include "ui/globals/window_globals.h"

#include <QDesktopServices>

namespace tarvo::ui {

namespace {

// The path must begin with a slash, since none is added after the host.
QString on_author_site(const char* path) {
  return QStringLiteral("https://") + QString::fromUtf8(build::author_host) +
         QString::fromUtf8(path);
}

}  // namespace

WebLinks::WebLinks(QObject* parent)
    : QObject(parent), opener_([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {}

WebLinks* WebLinks::create(QQmlEngine* qml, QJSEngine*) {
  return WindowGlobals::of(qml)->web_links();
}

QString WebLinks::author_site() { return on_author_site("/"); }
QString WebLinks::documentation() { return on_author_site("/tarvo"); }
QString WebLinks::contact() { return on_author_site("/contact/"); }

QString WebLinks::repository() {
  return QStringLiteral("https://") + QString::fromUtf8(build::hosting_host) + QLatin1Char('/') +
         QString::fromUtf8(build::repo_account) + QStringLiteral("/tarvo");
}

QString WebLinks::issues() { return repository() + QStringLiteral("/issues"); }

// The tag is appended as given, without percent-encoding.
QString WebLinks::release_page(const QString& tag) {
  return repository() + QStringLiteral("/releases/tag/") + tag;
}

bool WebLinks::open(const QString& address) const {
  // StrictMode leaves a malformed address invalid, where the default mode would try to repair it.
  const QUrl url(address, QUrl::StrictMode);
  // Only web pages: an address from a release feed must not start anything else on the desktop.
  if (!url.isValid() || url.scheme() != QLatin1String("https")) return false;
  return opener_(url);
}

}  // namespace tarvo::ui
