SELECT `the name` || "text", `a``b` FROM t -- trailing ; comment
WHERE n <= 2