// Resources by name, as the program's calls name them.
#include <strings.h>

#include "platform/resources.h"

extern const MenuTemplate kMainMenuTemplate;
extern const AcceleratorTable kMainKeysTable;
extern const DialogTemplate kDialogTemplates[];
extern const int kDialogTemplateCount;
const IconImage* TelkIcon();

const MenuTemplate* FindMenuTemplate(const char* name) {
  // The null test comes first because strcasecmp must not be given a null pointer. Letter case
  // does not matter, so "mainmenu" finds the menu too.
  if (name && strcasecmp(name, kMainMenuTemplate.Name) == 0) return &kMainMenuTemplate;
  return nullptr;
}

const DialogTemplate* FindDialogTemplate(const char* name) {
  if (!name) return nullptr;
  // Scans in table order, so the first of two equal names wins; the result points into the table
  // and is not the caller's to free.
  for (int i = 0; i < kDialogTemplateCount; ++i) {
    if (strcasecmp(name, kDialogTemplates[i].Name) == 0) return &kDialogTemplates[i];
  }
  return nullptr;
}

const IconImage* FindIcon(const char* name) {
  if (name && strcasecmp(name, "TELK") == 0) return TelkIcon();
  return nullptr;
}

const AcceleratorTable* FindAcceleratorTable(const char* name) {
  if (name && strcasecmp(name, kMainKeysTable.Name) == 0) return &kMainKeysTable;
  return nullptr;
}
