// The stream numbers.
