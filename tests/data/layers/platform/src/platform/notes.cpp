// A file the order does not place.
