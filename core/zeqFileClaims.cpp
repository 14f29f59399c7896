/*
 * Keeps one mutex-guarded table from absolute file path to owner, through which writers in
 * different threads reserve their output names.
 */
#include "core/zeqFileClaims.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>

namespace {
struct Claims {
  QMutex mutex;
  QHash<QString, const void*> owner;
};
Claims& claims() {
  static Claims c;
  return c;
}

// The caller must already hold c.mutex.
void releaseLocked(Claims& c, const void* owner) {
  for (auto it = c.owner.begin(); it != c.owner.end();) {
    it = it.value() == owner ? c.owner.erase(it) : std::next(it);
  }
}
}  // namespace

bool zeqFileClaims::claim(const QString& path, const void* owner) {
  Claims& c = claims();
  const QString key = QFileInfo(path).absoluteFilePath();
  QMutexLocker locker(&c.mutex);
  const auto it = c.owner.constFind(key);
  if (it != c.owner.constEnd() && it.value() != owner) return false;
  // Dropped only after the check above, so a refused claim leaves the owner's earlier name in
  // place.
  releaseLocked(c, owner);
  c.owner.insert(key, owner);
  return true;
}

void zeqFileClaims::release(const void* owner) {
  Claims& c = claims();
  QMutexLocker locker(&c.mutex);
  releaseLocked(c, owner);
}
