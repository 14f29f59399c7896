/*
 * Empties the caller's list and returns -1 for every request.
 */
#include "core/zeqSourceTable.h"

int zeqSourceTable::fetchSourceTable(const QString&, int, QStringList& allLines, bool) {
  allLines.clear();
  return -1;
}
