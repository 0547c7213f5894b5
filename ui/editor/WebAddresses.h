#pragma once

#include <juce_core/juce_core.h>

/** The maker's pages the editor offers. Each is an https page on the maker's site, the
    only kind openInBrowser opens. */
namespace WebAddresses
{
/** The maker's page: the header's web button and the about overlay's link. */
inline const juce::String makerPage{ "https://www.varnok.com/halvyn" };
/** The update page, followed directly by the product identifier. */
inline const juce::String updatePageBase{ "https://www.varnok.com/update/" };
} // namespace WebAddresses
