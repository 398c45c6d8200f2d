/*
 * Builds the tree and has FilterPopup forget it on destruction.
 */
#include "filters/FilterTree.h"

#include "filters/FilterPopup.h"

FilterTree::FilterTree() : VOKA::TreeView(VOKA::String()) {}

FilterTree::~FilterTree() { FilterPopup::forgetTree(this); }
