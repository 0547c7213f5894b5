/*  JUCE's JPEG loader includes libjpeg's header inside a namespace of its own and then
    names that namespace's `boolean`. libjpeg-turbo's Windows configuration leaves
    `boolean` to the Windows headers when those came first (as they do in JUCE), so the
    loader's namespace would have none: bring the Windows one in. Both are unsigned char,
    the type the library was compiled with.
*/
#if defined(__cplusplus) && defined(__RPCNDR_H__)
using ::boolean;
#endif

#include_next <jpeglib.h>
