// Table painting.
