/*
 * Finds a tab's client from the servers and library its implementer supplies.
 */
#include "mixins/library_tab_state.h"

#include "providers/provider_extensions.h"

std::shared_ptr<PlexClient> LibraryTabStateMixin::getClientForLibrary() const {
  return ProviderExtensions::getClientForLibrary(libraryTabServers(), libraryTabLibrary());
}
