// Beast compiled once for the whole server (BOOST_BEAST_SEPARATE_COMPILATION, set on vantry_core).
#include <boost/beast/src.hpp>
