SELECT a.ID AS n, b.question FROM IIS_Exam1 AS a, IIS_Exam11 b WHERE a.ID = b.ID ORDER BY n
