/*
 * Answers whether the desktop prefers a dark scheme from one cached state. The first question asks
 * FmxSystemPrefersDark; afterwards the portal's change signal starts a timer, the timer sends an
 * asynchronous read, and the reply overwrites the cached flag. Callers are not notified and see
 * the new value when they ask again.
 */
#include "platform/fmx/zefFmx.Appearance.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QTimer>
#include <QVariant>

#include "platform/fmx/zefFmx.Platform.h"

namespace {

const char* const kService = "org.freedesktop.portal.Desktop";
const char* const kPath = "/org/freedesktop/portal/desktop";
const char* const kInterface = "org.freedesktop.portal.Settings";

struct TAppearance {
  bool Known = false;
  bool Dark = false;
  QTimer* Reread = nullptr;  // parented to the application object
};

TAppearance& State() {
  static TAppearance s;
  return s;
}

// The value may arrive wrapped in nested variants, so up to three layers are taken off. Only the
// number 1 counts as dark; an error, an empty reply or another value reads as light.
bool IsDarkReply(const QDBusMessage& AReply) {
  if (AReply.type() != QDBusMessage::ReplyMessage || AReply.arguments().isEmpty()) return false;
  QVariant v = AReply.arguments().first();
  for (int i = 0; i < 3 && v.userType() == qMetaTypeId<QDBusVariant>(); ++i) v = v.value<QDBusVariant>().variant();
  bool ok = false;
  return v.toUInt(&ok) == 1 && ok;
}

// Reads the scheme without blocking; the answer lands in the state from the event loop.
void RereadAsync() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Read");
  call << QString("org.freedesktop.appearance") << QString("color-scheme");
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 1000), QCoreApplication::instance());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [](QDBusPendingCallWatcher* w) {
    State().Dark = IsDarkReply(w->reply());
    w->deleteLater();
  });
}

// The portal's SettingChanged starts a zero-length timer (a slot Qt D-Bus can call without moc),
// whose timeout reads the setting again.
void Subscribe() {
  TAppearance& s = State();
  // Reread doubles as the mark that the subscription exists. Without an application or a bus it
  // stays null, and the next question tries again.
  if (s.Reread || !QCoreApplication::instance()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  s.Reread = new QTimer(QCoreApplication::instance());
  s.Reread->setSingleShot(true);
  s.Reread->setInterval(0);
  QObject::connect(s.Reread, &QTimer::timeout, [] { RereadAsync(); });
  // The static state outlives the timer, so the pointer is cleared when the application object
  // deletes it.
  QObject::connect(s.Reread, &QObject::destroyed, [] { State().Reread = nullptr; });
  bus.connect(kService, kPath, kInterface, "SettingChanged", s.Reread, SLOT(start()));
}

}  // namespace

bool FmxAppearanceIsDark() {
  TAppearance& s = State();
  if (!s.Known) {
    s.Dark = FmxSystemPrefersDark();
    s.Known = true;
  }
  Subscribe();
  return s.Dark;
}
