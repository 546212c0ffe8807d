// Naming what a mistyped key was probably meant to be.
#pragma once

#include <QString>
#include <QStringList>

// The candidate `key` stands for by a common other name ("method" for
// "type"), or else the closest by edit distance (ignoring ASCII case; a swap
// of two neighbours counts once), the first of equals; empty when none is
// within a third of the key's length (at least 2).
QString nearest(const QString& key, const QStringList& candidates);

// "did you mean "<nearest>"? (<what>: a, b, c)", for a key that is not one
// of `candidates`; "<what>: a, b, c" when none is close.
QString suggestion(const QString& key, const QStringList& candidates, const QString& what);
