// Asio compiled once for the whole server (BOOST_ASIO_SEPARATE_COMPILATION, set on vantry_core).
#include <boost/asio/impl/src.hpp>
