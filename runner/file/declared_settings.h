// A batch's settings held to the settings the plugin declared.
#pragma once

#include "virel_records.h"

#include <QList>
#include <QStringList>

// What is wrong with the batch's settings, one line each, led by the JSON
// path of the setting: a key the plugin did not declare at that level, a
// number setting that is not a base-10 integer, a value that is none of a
// selection's choices.
QStringList checkSettings(const LogList& batch, const QList<DatabaseColumnStructure>& itemSettings,
                          const QList<DatabaseColumnStructure>& deviceSettings);

// Gives every declared setting that a record lacks its declared default, as
// the host stores a device's and an item's settings.
void applyDefaults(LogList& batch, const QList<DatabaseColumnStructure>& itemSettings,
                   const QList<DatabaseColumnStructure>& deviceSettings);
