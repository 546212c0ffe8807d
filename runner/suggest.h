// Naming what a mistyped key was probably meant to be.
#pragma once

#include <QString>
#include <QStringList>

// The candidate closest to `key` by edit distance (ignoring ASCII case; a
// swap of two neighbours counts once), the first of equals.
QString nearest(const QString& key, const QStringList& candidates);

// "did you mean "<nearest>"? (<what>: a, b, c)", for a key that is not one
// of `candidates`.
QString suggestion(const QString& key, const QStringList& candidates, const QString& what);
