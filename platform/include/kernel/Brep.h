#pragma once

/// @file
/// The calls that nearly every user of the B-rep needs. Annotations, the checker, fillets, model files, tessellation
/// and wire-frame cleaning have headers of their own.

#include "kernel/Attributes.h"
#include "kernel/Bodies.h"
#include "kernel/Construction.h"
#include "kernel/EdgeUses.h"
#include "kernel/Editing.h"
#include "kernel/Queries.h"
#include "kernel/UvCurves.h"
